/*
 * Activations and raises are checked for the main thread, noted in call order and reported as
 * successful whatever pid or window is given; the trust setting does not affect them.
 */
#include "FakeStageHost.hpp"

namespace vistrel::testing {

bool FakeStageHost::activate(std::int32_t pid) {
    log_.requireMainThread(mainQueue_, "DesktopApplications::activate");
    activated_.push_back(pid);
    return true;
}

bool FakeStageHost::isProcessTrusted() const {
    log_.requireMainThread(mainQueue_, "DesktopAccessibility::isProcessTrusted");
    return trusted_;
}

bool FakeStageHost::raise(WindowElement window) {
    log_.requireMainThread(mainQueue_, "DesktopAccessibility::raise");
    raised_.push_back(window);
    return true;
}

}  // namespace vistrel::testing
