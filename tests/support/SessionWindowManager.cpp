/*
 * Gives the window managers their printable names and lists the real ones for tests that run once
 * per manager.
 */
#include "SessionWindowManager.hpp"

namespace vistrel::testing {

// The switch has no default, so a compiler can warn about an enumerator without a name; "unknown"
// is left for values outside the enum.
std::string_view nameOf(SessionWindowManager manager) {
    switch (manager) {
        case SessionWindowManager::none:
            return "none";
        case SessionWindowManager::openbox:
            return "openbox";
        case SessionWindowManager::openboxWithPicom:
            return "openbox-picom";
        case SessionWindowManager::xfwm4:
            return "xfwm4";
        case SessionWindowManager::i3:
            return "i3";
        case SessionWindowManager::fluxbox:
            return "fluxbox";
        case SessionWindowManager::kwin:
            return "kwin";
        case SessionWindowManager::mutter:
            return "mutter";
    }
    return "unknown";
}

const std::vector<SessionWindowManager>& everySessionWindowManager() {
    // none is left out because it stands for a session without a manager. A new enumerator must be
    // added here by hand.
    static const std::vector<SessionWindowManager> all{
        SessionWindowManager::openbox, SessionWindowManager::openboxWithPicom, SessionWindowManager::xfwm4,
        SessionWindowManager::i3,      SessionWindowManager::fluxbox,          SessionWindowManager::kwin,
        SessionWindowManager::mutter};
    return all;
}

}  // namespace vistrel::testing
