#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DesktopScreens.hpp"
#include "platform/DesktopWindows.hpp"

namespace vistrel::testing {

// A desktop whose screens, pointer and window list a test lays out freely.
// Thread-safe, so threaded tests may move the pointer while the code under
// test reads it.
class FakeDesktop final : public DesktopScreens, public DesktopWindows {
public:
    // Screens in platform order, primary first. By default the main screen is
    // the first one; setMainScreen overrides that, including "no main screen".
    void setScreens(std::vector<ScreenInfo> screens);
    void setMainScreen(std::optional<ScreenInfo> screen);
    void setMouseLocation(Point cocoa);
    void setMainDisplayID(std::uint32_t id);
    void setWindows(std::vector<WindowListEntry> frontToBack);

    // A single screen of the given size at the origin, with display number 1.
    static ScreenInfo screen(double width, double height, std::optional<std::uint32_t> number = 1);
    // A screen with a Cocoa frame.
    static ScreenInfo screenAt(const Rect& cocoaFrame, std::optional<std::uint32_t> number);

    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    Point mouseLocation() const override;
    std::uint32_t mainDisplayID() const override;
    std::vector<WindowListEntry> onScreenWindows() const override;

private:
    mutable std::mutex mutex_;
    std::vector<ScreenInfo> screens_;
    bool mainOverridden_ = false;
    std::optional<ScreenInfo> main_;
    Point mouse_;
    std::uint32_t mainDisplayID_ = 1;
    std::vector<WindowListEntry> windows_;
};

}  // namespace vistrel::testing
