#include "FakeDesktop.hpp"

namespace vistrel::testing {

void FakeDesktop::setScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard lock(mutex_);
    screens_ = std::move(screens);
}

void FakeDesktop::setMainScreen(std::optional<ScreenInfo> screen) {
    std::lock_guard lock(mutex_);
    mainOverridden_ = true;
    main_ = std::move(screen);
}

void FakeDesktop::setMouseLocation(Point cocoa) {
    std::lock_guard lock(mutex_);
    mouse_ = cocoa;
}

void FakeDesktop::setMainDisplayID(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    mainDisplayID_ = id;
}

void FakeDesktop::setWindows(std::vector<WindowListEntry> frontToBack) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(frontToBack);
}

ScreenInfo FakeDesktop::screen(double width, double height, std::optional<std::uint32_t> number) {
    return screenAt(Rect{0, 0, width, height}, number);
}

ScreenInfo FakeDesktop::screenAt(const Rect& cocoaFrame, std::optional<std::uint32_t> number) {
    ScreenInfo info;
    info.frame = cocoaFrame;
    info.visibleFrame = cocoaFrame;
    info.displayNumber = number;
    return info;
}

std::vector<ScreenInfo> FakeDesktop::screens() const {
    std::lock_guard lock(mutex_);
    return screens_;
}

std::optional<ScreenInfo> FakeDesktop::mainScreen() const {
    std::lock_guard lock(mutex_);
    if (mainOverridden_) return main_;
    if (screens_.empty()) return std::nullopt;
    return screens_.front();
}

Point FakeDesktop::mouseLocation() const {
    std::lock_guard lock(mutex_);
    return mouse_;
}

std::uint32_t FakeDesktop::mainDisplayID() const {
    std::lock_guard lock(mutex_);
    return mainDisplayID_;
}

std::vector<WindowListEntry> FakeDesktop::onScreenWindows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

}  // namespace vistrel::testing
