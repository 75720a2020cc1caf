#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <xcb/xcb.h>

#include "geometry/Point.hpp"
#include "x11/ThreadWake.hpp"
#include "platform/StageInputHook.hpp"
#include "x11/X11KeyboardMap.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {
class MainQueue;
class ScheduledWork;
class X11DrawnCursor;
}  // namespace vistrel

namespace vistrel::x11 {

class XConnection;
class X11ActivePointerGrab;
class X11HiddenCursor;
class X11PassiveGrabSet;
class X11PointerCage;
class RawKeyTracker;

// The stage's input hook on X11. X11 cannot hand an event to a process at an
// arbitrary place, so the real pointer is kept at the unmagnified point and
// every click, drag, wheel and hover there is a genuine server event:
//
// - While installed the system cursor is hidden; Vistrel draws the cursor
//   image (X11DrawnCursor) at the stage position s, which follows the
//   accelerated XInput 2 raw motion of every pointing device.
// - Each move goes to the handler at s (root pixels are top-left points). A copy
//   its answer posts at a source point puts the real pointer there
//   (XIWarpPointer; warps make no raw motion, so nothing feeds back), and four
//   pointer barriers keep a real mouse from moving it at full speed.
// - The answer to a move also names what a click there would reach: over the
//   pill or a companion window the real pointer goes to s itself; over an
//   application it goes to the answer's click point; where clicks must reach
//   nothing (the letter-box, Space held) an active pointer grab takes them.
// - The stage's own gestures are taken by passive grabs on the root window:
//   modifier+wheel, Alt+left and the middle button outright; Space, arrows
//   and Escape synchronously, replayed to the focused window when the handler
//   lets them pass. A Space tap the handler re-posts is re-sent with XTest.
// - Buttons, wheel and keys are reported to the handler as well, so the
//   handler's drag state follows them.
// - Absolute motion (XTest's absolute moves, tablets, touch screens, remote
//   desktops) jumps through the barriers to a place on the screen the user
//   pointed at on the stage: that place becomes s, and the real pointer goes
//   on to its source point like any other move.
// - Removed while a button is held, the hook leaves the press where the
//   application saw it: the real pointer stays caged at the last source point
//   until the button comes up, so the release lands there; only then does the
//   pointer go back to s. An X server keeps a button down while any device
//   holds it, so no synthetic release could end the press sooner, and moving
//   the pointer first would be a drag the user never made.
//
// Every resource (hidden cursor, barriers, grabs) belongs to the hook's own
// connection, so the server releases all of it if the process dies.
//
// Events are read on a thread of the hook's own; the handler runs on the main
// queue, one event at a time. Create, install, remove and destroy on the main
// thread; the queue and the drawn cursor must outlive the hook.
class X11StageInputHook final : public StageInputHook {
public:
    // Absent when the display cannot be reached or lacks XInput 2.2, XFixes 5 or XTest.
    static std::unique_ptr<X11StageInputHook> open(MainQueue& queue, X11DrawnCursor& cursor,
                                                   const std::string& displayName = {});
    ~X11StageInputHook() override;
    X11StageInputHook(const X11StageInputHook&) = delete;
    X11StageInputHook& operator=(const X11StageInputHook&) = delete;

    bool install(Handler handler) override;
    void remove() override;
    // Raw input cannot be switched off by the server, so there is nothing to switch back on.
    void reenable() override {}
    // Pointer events: the real pointer goes to the event's location. Key
    // events: the key is typed with XTest while the stage's own grab of it is
    // lifted. Answers are carried out by the hook itself, not through here.
    void postToProcess(const StageInputEvent& event, std::int32_t pid) override;
    std::optional<StageInputEvent> makeKeyboardEvent(std::uint16_t keyCode, KeyDirection direction) override;

    // The stage position, root pixels; none while not installed. Main thread.
    std::optional<Point> stagePosition() const;
    bool isInstalled() const { return handler_ != nullptr; }
    // Removed with a button held, and waiting for its release. Main thread.
    bool isHoldingPress() const { return holdingPress_; }

private:
    struct Input;
    // The keys down when raw events began to arrive, and the first request
    // of the raw connection whose events come after that reading.
    struct KeySeed {
        std::array<std::uint8_t, 32> keysDown{};
        std::uint32_t firstSequenceAfter = 0;
    };

    X11StageInputHook(MainQueue& queue, X11DrawnCursor& cursor, std::unique_ptr<XConnection> commands,
                      std::unique_ptr<XConnection> grabs, std::unique_ptr<XConnection> raw);
    bool prepareConnections();

    // How a pointing device moves, as its X and Y valuators say.
    struct DeviceAxes {
        bool absolute = false;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        double lastX = 0, lastY = 0;  // an absolute device's last values
    };

    // Event thread.
    void run();
    void readRawEvent(const xcb_generic_event_t& event, RawKeyTracker& tracker);
    const DeviceAxes& axesOf(std::uint16_t device);
    // Where an absolute move put the pointer, root pixels; none for a relative move.
    std::optional<Point> absoluteTarget(std::uint16_t device, std::optional<double> x, std::optional<double> y);
    void readGrabEvent(const xcb_generic_event_t& event);
    void applyKeySeedIfDue(const xcb_generic_event_t& event, RawKeyTracker& tracker);
    void push(Input input);
    void publishCursorImage();

    // Main thread. Ends the main thread's turn on the grab and raw
    // connections: the event thread looks at their queues again.
    void wakeEventThread();
    // Main thread.
    void drain();
    void process(const Input& input);
    void onMotion(const Input& input);
    void onButton(const Input& input);
    void watchForWarps(std::uint64_t generation);
    void followForeignWarp();
    void processWhileHolding(const Input& input);
    void endHold();
    void putPointerBack();
    unsigned serverButtonsDown() const;
    void onKey(const Input& input);
    StageInputAnswer ask(const StageInputEvent& event);
    void followZone(const StageInputAnswer& answer);
    Point shiftedByApplication(Point target) const;
    void adoptApplicationWarp();
    void movePointerTo(Point target);
    void updatePointerGrab();
    void installGrabs();
    void seedHeldKeys();
    void typeKey(const StageInputEvent& event);
    std::optional<Point> queryPointer() const;
    StageEventType draggedType() const;

    MainQueue& queue_;
    X11DrawnCursor& cursor_;
    // Three connections, because the server withholds raw events from the
    // client that holds a grab: the main thread's requests (warps, barriers,
    // the hidden cursor) go on the first; the grabs, their key events and
    // the cursor notices on the second; the raw input arrives on the third,
    // which never grabs. Only the event thread reads the last two.
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<XConnection> grabConnection_;
    std::unique_ptr<XConnection> rawConnection_;
    X11KeyboardMap keyboardMap_;
    std::uint8_t xinputOpcode_ = 0;
    std::uint8_t xfixesEventBase_ = 0;
    std::uint16_t masterPointer_ = 2;
    xcb_window_t wakeWindow_ = XCB_WINDOW_NONE;
    // Written after the main thread used the grab or raw connection: a reply
    // read there can take events off the socket into the connection's queue,
    // where the event thread's poll would not see them.
    ThreadWake queuedEventsWake_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // Shared between the event thread and the main thread.
    std::mutex pendingMutex_;
    std::deque<Input> pending_;
    bool drainScheduled_ = false;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> delivering_{false};
    std::optional<KeySeed> keySeed_;  // guarded by pendingMutex_
    Point placedPointer_;             // guarded by pendingMutex_: pointer_, for the event thread
    // While set the event thread hands on the raw buttons and moves of a
    // press that outlived the stage.
    std::atomic<bool> holding_{false};

    // Event thread only.
    std::uint64_t heldFlags_ = 0;
    std::map<std::uint16_t, DeviceAxes> deviceAxes_;
    // Devices whose last move was absolute. XTest's pointer sends both kinds.
    std::set<std::uint16_t> movedAbsolutely_;

    // Main thread only.
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<X11HiddenCursor> hiddenCursor_;
    std::unique_ptr<X11PointerCage> cage_;
    std::unique_ptr<X11PassiveGrabSet> grabs_;
    // The gestures last said to be held by another program; empty when none were.
    std::string refusedGesturesSaid_;
    std::unique_ptr<X11ActivePointerGrab> pointerGrab_;
    Point stage_;            // s, root pixels
    Point pointer_;          // where the real pointer was put
    Point applicationShift_;  // how far an application's own warps moved the pointer during this drag
    // Where the last move left the stage position, as the handler answered it.
    StageInputAnswer::Zone zone_ = StageInputAnswer::Zone::content;
    unsigned buttonsDown_ = 0;  // bit 0 left, 1 middle, 2 right
    bool holdingPress_ = false;
    // A stage installed while an earlier one's press is still held starts
    // once that press has ended.
    Handler deferredHandler_;
    std::shared_ptr<ScheduledWork> warpWatch_;
    double lastRelease_ = -1e9;  // main queue time of the last button release
    bool spaceHeld_ = false;
    std::set<xcb_keycode_t> keysDown_;

    const LifetimeToken lifetime_;
};

}  // namespace vistrel::x11
