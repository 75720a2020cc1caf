#pragma once

#include <memory>
#include <string>

#include "platform/Platform.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/X11DrawnCursor.hpp"

namespace vistrel {
class MainQueue;
}

namespace vistrel::x11 {

class XConnection;
class X11EventThread;
class X11Screens;
class X11WindowList;
class X11WindowControl;
class X11Applications;
class X11KeyMonitors;
class X11HotKeys;
class X11StageInputHook;
class X11CaptureService;
class X11StagePanelFactory;
class X11MotionPreference;

// The whole X11 desktop backend: two connections (one for the main thread's
// requests, one for the event thread), the extension probe and every desktop
// service. Handlers of the core run on the main queue given here, never on
// the event thread. Create and destroy it on the main thread; the queue must
// outlive it.
class X11Desktop {
public:
    // Absent when the display cannot be reached.
    static std::unique_ptr<X11Desktop> open(MainQueue& queue, const std::string& displayName = {});
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The record to install: every desktop service of this backend plus the queue.
    Platform platform() const;

    const X11Capabilities& capabilities() const { return capabilities_; }
    const XConnection& connection() const { return *connection_; }
    X11Screens& screens() { return *screens_; }
    X11WindowList& windows() { return *windows_; }
    X11WindowControl& accessibility() { return *control_; }
    X11Applications& applications() { return *applications_; }
    X11KeyMonitors& keyMonitors() { return *keyMonitors_; }
    X11HotKeys& hotKeys() { return *hotKeys_; }
    // The stage's input hook; absent when the server lacks what it needs.
    X11StageInputHook* stageInput() { return stageInput_.get(); }
    // The cursor the stage draws while the system cursor is hidden: the input
    // hook writes it, the stage's drawing reads it.
    X11DrawnCursor& drawnCursor() { return drawnCursor_; }
    X11CaptureService& capture() { return *capture_; }
    // The stage's panels; a toolkit hands the corner pill's view in through it.
    X11StagePanelFactory& stagePanels() { return *stagePanels_; }

private:
    X11Desktop(MainQueue& queue, std::unique_ptr<XConnection> connection, std::unique_ptr<X11EventThread> events);

    MainQueue& queue_;
    std::unique_ptr<XConnection> connection_;
    X11Capabilities capabilities_;
    std::unique_ptr<X11EventThread> events_;
    std::unique_ptr<X11Screens> screens_;
    std::unique_ptr<X11WindowList> windows_;
    std::unique_ptr<X11WindowControl> control_;
    std::unique_ptr<X11Applications> applications_;
    std::unique_ptr<X11KeyMonitors> keyMonitors_;
    std::unique_ptr<X11HotKeys> hotKeys_;
    std::unique_ptr<X11MotionPreference> motion_;
    X11DrawnCursor drawnCursor_;
    std::unique_ptr<X11StageInputHook> stageInput_;
    // Last, so it goes first: it borrows the connection and the screens.
    std::unique_ptr<X11CaptureService> capture_;
    // Last, so it goes first and stops listening to the drawn cursor before the cursor goes.
    std::unique_ptr<X11StagePanelFactory> stagePanels_;
};

}  // namespace vistrel::x11
