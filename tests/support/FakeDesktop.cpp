/*
 * Keeps a whole pretend desktop in memory behind one mutex: the test writes the layout, and the
 * code under test reads and changes it through the platform interfaces. Application windows live
 * in a single list that serves both the window list and the accessibility calls, so a move made
 * through one shows in the other. Requests that act on the desktop are also logged as text for the
 * test to compare. Methods ending in Locked expect the caller to hold the mutex, which is not
 * recursive; handlers and completions therefore run after it is released.
 */
#include "FakeDesktop.hpp"

#include <algorithm>
#include <sstream>

namespace vistrel::testing {

namespace {
// Stream formatting drops trailing zeros, so 100.0 is logged as "100" and 0.5 as "0.5", where
// std::to_string would give "100.000000". It keeps six significant digits.
std::string format(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
}  // namespace

void FakeDesktop::setScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard lock(mutex_);
    screens_ = std::move(screens);
}

void FakeDesktop::setMainScreen(std::optional<ScreenInfo> screen) {
    std::lock_guard lock(mutex_);
    // The flag separates "set to no main screen" from "never set", since main_ is empty in both
    // cases. From here on mainScreen stops falling back to the first screen.
    mainOverridden_ = true;
    main_ = std::move(screen);
}

void FakeDesktop::setMouseLocation(Point bottomLeft) {
    std::lock_guard lock(mutex_);
    mouse_ = bottomLeft;
}

void FakeDesktop::setMouseGlobal(Point topLeft) {
    std::lock_guard lock(mutex_);
    // The pointer is stored with a bottom-left origin, so a top-left y is flipped against the
    // height of the first screen. With no screens the height counts as 900, and y = 100 is stored
    // as 800. The flip happens once, here, so set the screens before calling this.
    const double primaryHeight = screens_.empty() ? 900.0 : screens_.front().frame.height();
    mouse_ = {topLeft.x, primaryHeight - topLeft.y};
}

void FakeDesktop::setMainDisplayID(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    mainDisplayID_ = id;
}

void FakeDesktop::setWindows(std::vector<WindowListEntry> frontToBack) {
    std::lock_guard lock(mutex_);
    rawWindows_ = std::move(frontToBack);
}

void FakeDesktop::addWindow(const Window& window) {
    std::lock_guard lock(mutex_);
    // The list runs front to back, so the window added last comes first in it.
    windows_.insert(windows_.begin(), window);
}

void FakeDesktop::removeWindow(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    // The focus entry in focused_ is left alone, so the application can still report a focused
    // element whose position and size come back empty.
    std::erase_if(windows_, [&](const Window& w) { return w.number == number; });
}

void FakeDesktop::setFocusedWindow(std::int32_t pid, std::uint32_t number) {
    std::lock_guard lock(mutex_);
    focused_[pid] = number;
}

std::optional<Rect> FakeDesktop::frameOf(std::uint32_t number) const {
    std::lock_guard lock(mutex_);
    // The lookup skips windows without an accessibility window, so the result is empty for those
    // as well as for unknown numbers.
    const Window* w = findLocked(number);
    if (!w) return std::nullopt;
    return w->frame;
}

void FakeDesktop::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void FakeDesktop::setScreenCaptureAllowed(bool allowed) {
    std::lock_guard lock(mutex_);
    captureAllowed_ = allowed;
}

void FakeDesktop::setOwnPID(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    ownPID_ = pid;
}

void FakeDesktop::setFrontmost(std::optional<RunningApplication> app) {
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(app);
}

void FakeDesktop::activateFromOutside(const RunningApplication& app) {
    std::vector<ActivationHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        frontmost_ = app;
        // Handlers are copied and then called without the lock, so one may query the desktop or
        // register another handler. A handler added during the round first hears the next
        // activation. The frontmost application is already updated when they run.
        handlers = activationHandlers_;
    }
    for (auto& handler : handlers) handler(app);
}

std::vector<std::string> FakeDesktop::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeDesktop::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int FakeDesktop::trustQueries() const {
    std::lock_guard lock(mutex_);
    return trustQueries_;
}

ScreenInfo FakeDesktop::screen(double width, double height, std::optional<std::uint32_t> number) {
    return screenAt(Rect{0, 0, width, height}, number);
}

ScreenInfo FakeDesktop::screenAt(const Rect& bottomLeftFrame, std::optional<std::uint32_t> number) {
    ScreenInfo info;
    info.frame = bottomLeftFrame;
    // The visible area equals the full frame, so no space is reserved for a menu bar or dock
    // unless the test changes it.
    info.visibleFrame = bottomLeftFrame;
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
    std::vector<WindowListEntry> list;
    for (const auto& w : windows_) {
        if (!w.inWindowList) continue;
        WindowListEntry e;
        e.ownerPID = w.pid;
        e.windowNumber = w.number;
        e.layer = w.layer;
        e.bounds = w.frame;
        e.ownerName = w.owner;
        e.windowName = w.title;
        e.alpha = w.alpha;
        list.push_back(e);
    }
    // Raw entries follow the application windows, which places them behind in front-to-back order.
    list.insert(list.end(), rawWindows_.begin(), rawWindows_.end());
    return list;
}

bool FakeDesktop::isProcessTrusted() const {
    std::lock_guard lock(mutex_);
    // Plain checks are counted rather than logged, so polling for trust does not clutter calls().
    // requestTrust does the reverse.
    ++trustQueries_;
    return trusted_;
}

bool FakeDesktop::requestTrust() {
    std::lock_guard lock(mutex_);
    logLocked("requestTrust");
    return trusted_;
}

bool FakeDesktop::preflightScreenCapture() const {
    std::lock_guard lock(mutex_);
    return captureAllowed_;
}

std::vector<std::string> FakeDesktop::missingForInput() const {
    std::lock_guard lock(mutex_);
    return trusted_ ? std::vector<std::string>{} : std::vector<std::string>{"XTEST"};
}

std::vector<std::string> FakeDesktop::missingForCapture() const {
    std::lock_guard lock(mutex_);
    return captureAllowed_ ? std::vector<std::string>{} : std::vector<std::string>{"Composite"};
}

bool FakeDesktop::requestScreenCapture() {
    std::lock_guard lock(mutex_);
    logLocked("requestScreenCapture");
    return captureAllowed_;
}

std::vector<WindowElement> FakeDesktop::windowsOfApplication(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    std::vector<WindowElement> result;
    for (const auto& w : windows_) {
        // Windows hidden from the window list are still returned here. The window number doubles
        // as the element's handle, which is what findLocked searches for.
        if (w.pid == pid && w.hasAccessibilityWindow) result.push_back(WindowElement{w.number});
    }
    return result;
}

std::optional<WindowElement> FakeDesktop::focusedWindowOfApplication(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    auto it = focused_.find(pid);
    if (it == focused_.end()) return std::nullopt;
    return WindowElement{it->second};
}

// Returns the first match, or null when the number is unknown or the window has no accessibility
// side. The pointer is good only while the mutex is held, as adding or removing a window can shift
// the vector's elements.
FakeDesktop::Window* FakeDesktop::findLocked(std::uint64_t handle) {
    for (auto& w : windows_) {
        if (w.number == handle && w.hasAccessibilityWindow) return &w;
    }
    return nullptr;
}

const FakeDesktop::Window* FakeDesktop::findLocked(std::uint64_t handle) const {
    // Casting const away is sound here because the search itself changes nothing, and the result
    // is made const again on return.
    return const_cast<FakeDesktop*>(this)->findLocked(handle);
}

void FakeDesktop::logLocked(std::string call) { calls_.push_back(std::move(call)); }

std::optional<Point> FakeDesktop::position(WindowElement window) const {
    std::lock_guard lock(mutex_);
    const Window* w = findLocked(window.handle);
    if (!w) return std::nullopt;
    return w->frame.origin;
}

std::optional<Size> FakeDesktop::size(WindowElement window) const {
    std::lock_guard lock(mutex_);
    const Window* w = findLocked(window.handle);
    if (!w) return std::nullopt;
    return w->frame.size;
}

bool FakeDesktop::setPositionLocked(std::uint64_t handle, Point globalOrigin) {
    // Logged before the checks, so refused or misdirected attempts also appear in calls().
    logLocked("setPosition " + std::to_string(handle) + " " + format(globalOrigin.x) + "," + format(globalOrigin.y));
    Window* w = findLocked(handle);
    if (!w || !w->acceptsPosition) return false;
    w->frame.origin = globalOrigin;
    return true;
}

bool FakeDesktop::setSizeLocked(std::uint64_t handle, Size size) {
    logLocked("setSize " + std::to_string(handle) + " " + format(size.width) + "x" + format(size.height));
    Window* w = findLocked(handle);
    if (!w || !w->acceptsSize || !w->sizeSettable) return false;
    w->frame.size = size;
    // The offset is added on each accepted resize, even when the size stays the same.
    w->frame.origin = w->frame.origin + w->shiftOnResize;
    return true;
}

void FakeDesktop::setFrame(WindowElement window, Rect globalFrame, FrameCompletion completion) {
    std::lock_guard lock(mutex_);
    const bool moved = setPositionLocked(window.handle, globalFrame.origin);
    const bool sized = setSizeLocked(window.handle, globalFrame.size);
    // Undoes a shift caused by the resize. With a target origin of 0,0 and a shiftOnResize of
    // 10,0, the resize leaves the window at 10,0 and this write returns it to 0,0.
    const bool movedBack = setPositionLocked(window.handle, globalFrame.origin);
    // One accepted step is enough: a window that can be moved but not resized still reports true,
    // so the completion's value does not prove that the size was applied.
    const bool accepted = moved || sized || movedBack;
    pendingFrameCompletions_.push_back([completion = std::move(completion), accepted] {
        if (completion) completion(accepted);
    });
}

void FakeDesktop::runFrameCompletions() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        // Swapping the list out lets a completion call setFrame again; the completion that call
        // queues waits for the next run.
        due.swap(pendingFrameCompletions_);
    }
    for (auto& completion : due) completion();
}

std::optional<bool> FakeDesktop::isSizeSettable(WindowElement window) const {
    std::lock_guard lock(mutex_);
    const Window* w = findLocked(window.handle);
    if (!w) return std::nullopt;
    return w->sizeSettable;
}

bool FakeDesktop::raise(WindowElement window) {
    std::lock_guard lock(mutex_);
    logLocked("raise " + std::to_string(window.handle));
    // The stacking order stays as it was; the result just tells whether the window was found.
    return findLocked(window.handle) != nullptr;
}

std::int32_t FakeDesktop::ownPID() const {
    std::lock_guard lock(mutex_);
    return ownPID_;
}

std::optional<RunningApplication> FakeDesktop::frontmostApplication() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

bool FakeDesktop::activate(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    // The request is logged and accepted for any pid, but the frontmost application does not
    // change and no observer is told. A test that wants the activation to take effect calls
    // activateFromOutside.
    logLocked("activate " + std::to_string(pid));
    return true;
}

void FakeDesktop::observeActivations(ActivationHandler handler) {
    std::lock_guard lock(mutex_);
    activationHandlers_.push_back(std::move(handler));
}

}  // namespace vistrel::testing
