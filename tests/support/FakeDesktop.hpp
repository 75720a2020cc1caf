#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/DesktopWindows.hpp"
#include "platform/Platform.hpp"

namespace vistrel::testing {

// A desktop that a test lays out freely: screens, pointer, a window list,
// accessibility windows and running applications. Thread-safe, so threaded
// tests may move the pointer while the code under test reads it.
//
// A window added with addWindow appears both in the window list and as an
// accessibility window; moving or resizing it through the accessibility calls
// changes what the window list reports, as on a real desktop.
class FakeDesktop final : public DesktopScreens,
                          public DesktopWindows,
                          public DesktopAccessibility,
                          public DesktopApplications {
public:
    // An application window: one list entry plus its accessibility window.
    struct Window {
        std::uint32_t number = 0;
        std::int32_t pid = 0;
        std::string owner;
        std::string title;
        Rect frame;  // top-left
        int layer = 0;
        std::optional<double> alpha;
        bool sizeSettable = true;
        bool acceptsPosition = true;
        bool acceptsSize = true;
        // Some applications move their window when it is resized (for example
        // to keep it on screen); this offset is added to the origin on every resize.
        Point shiftOnResize;
        bool hasAccessibilityWindow = true;
        // False for an accessibility window the window list does not show.
        bool inWindowList = true;
    };
    static Window makeWindow(std::uint32_t number, std::int32_t pid, std::string owner, std::string title,
                             Rect frame) {
        Window w;
        w.number = number;
        w.pid = pid;
        w.owner = std::move(owner);
        w.title = std::move(title);
        w.frame = frame;
        return w;
    }

    // The given record with this desktop as its screens, windows,
    // accessibility and applications.
    Platform installInto(Platform platform) {
        platform.screens = this;
        platform.windows = this;
        platform.accessibility = this;
        platform.applications = this;
        return platform;
    }

    // --- layout ---
    void setScreens(std::vector<ScreenInfo> screens);
    void setMainScreen(std::optional<ScreenInfo> screen);
    void setMouseLocation(Point bottomLeft);
    void setMouseGlobal(Point topLeft);  // converted with the primary height
    void setMainDisplayID(std::uint32_t id);
    // Raw list entries that have no accessibility window behind them.
    void setWindows(std::vector<WindowListEntry> frontToBack);
    // Adds an application window in front of every other window.
    void addWindow(const Window& window);
    void removeWindow(std::uint32_t number);
    void setFocusedWindow(std::int32_t pid, std::uint32_t number);
    std::optional<Rect> frameOf(std::uint32_t number) const;

    void setTrusted(bool trusted);
    void setScreenCaptureAllowed(bool allowed);
    void setOwnPID(std::int32_t pid);
    void setFrontmost(std::optional<RunningApplication> app);
    // Delivers an activation to the observers, as the desktop would.
    void activateFromOutside(const RunningApplication& app);

    // Calls made through the accessibility and application boundary, in order,
    // e.g. "activate 42", "raise 7", "setPosition 7 0,0", "setSize 7 100x50".
    std::vector<std::string> calls() const;
    void clearCalls();
    // Runs the completions of the frame writes made so far, oldest first.
    void runFrameCompletions();
    int trustQueries() const;

    static ScreenInfo screen(double width, double height, std::optional<std::uint32_t> number = 1);
    static ScreenInfo screenAt(const Rect& bottomLeftFrame, std::optional<std::uint32_t> number);

    // DesktopScreens
    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    Point mouseLocation() const override;
    std::uint32_t mainDisplayID() const override;
    // DesktopWindows
    std::vector<WindowListEntry> onScreenWindows() const override;
    // DesktopAccessibility
    bool isProcessTrusted() const override;
    bool requestTrust() override;
    bool preflightScreenCapture() const override;
    bool requestScreenCapture() override;
    // As an X server lacking XTEST, or Composite, would report it.
    std::vector<std::string> missingForInput() const override;
    std::vector<std::string> missingForCapture() const override;
    std::vector<WindowElement> windowsOfApplication(std::int32_t pid) const override;
    std::optional<WindowElement> focusedWindowOfApplication(std::int32_t pid) const override;
    std::optional<Point> position(WindowElement window) const override;
    std::optional<Size> size(WindowElement window) const override;
    // Moves and sizes the window at once, logging "setPosition", "setSize",
    // "setPosition"; the completion waits for runFrameCompletions, as a real
    // one comes later on the main thread.
    void setFrame(WindowElement window, Rect globalFrame, FrameCompletion completion) override;
    std::optional<bool> isSizeSettable(WindowElement window) const override;
    bool raise(WindowElement window) override;
    // DesktopApplications
    std::int32_t ownPID() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(std::int32_t pid) override;
    void observeActivations(ActivationHandler handler) override;

private:
    Window* findLocked(std::uint64_t handle);
    const Window* findLocked(std::uint64_t handle) const;
    void logLocked(std::string call);
    bool setPositionLocked(std::uint64_t handle, Point globalOrigin);
    bool setSizeLocked(std::uint64_t handle, Size size);

    mutable std::mutex mutex_;
    std::vector<ScreenInfo> screens_;
    bool mainOverridden_ = false;
    std::optional<ScreenInfo> main_;
    Point mouse_;
    std::uint32_t mainDisplayID_ = 1;
    std::vector<WindowListEntry> rawWindows_;
    std::vector<Window> windows_;  // front to back
    std::map<std::int32_t, std::uint32_t> focused_;
    bool trusted_ = true;
    bool captureAllowed_ = true;
    std::int32_t ownPID_ = 1000;
    std::optional<RunningApplication> frontmost_;
    std::vector<ActivationHandler> activationHandlers_;
    std::vector<std::string> calls_;
    std::vector<std::function<void()>> pendingFrameCompletions_;
    mutable int trustQueries_ = 0;
};

}  // namespace vistrel::testing
