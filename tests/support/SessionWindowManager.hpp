#pragma once

#include <string_view>
#include <vector>

namespace vistrel::testing {

// The window managers a throwaway X session can run: the ones people use,
// with their compositors where they have one.
enum class SessionWindowManager {
    none,
    openbox,
    openboxWithPicom,  // picom's xrender backend composites
    xfwm4,             // its own compositor on
    i3,                // every window floating, as plug-in windows are
    fluxbox,
    kwin,
    mutter,
};

// A short name for test names and messages ("openbox-picom", "kwin").
std::string_view nameOf(SessionWindowManager manager);

// Every real manager above, in a fixed order.
const std::vector<SessionWindowManager>& everySessionWindowManager();

}  // namespace vistrel::testing
