#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "platform/KeyboardEvent.hpp"
#include "x11/X11KeyboardMap.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

class RawKeyTracker;

// The thread that reads X events, on a connection of its own. It watches the
// root window's properties, receives the key presses of the hot-key grabs,
// observes every key through XInput 2 raw events (which arrive even while
// another client holds the keyboard) and reloads the keyboard map when it
// changes. Listeners run on this thread and must only hand work over to the
// main queue; they never call into the core themselves.
class X11EventThread {
public:
    using EventListener = std::function<void(const xcb_generic_event_t&)>;
    using KeyListener = std::function<void(const KeyboardEvent&)>;
    using MappingListener = std::function<void()>;

    // Connects and starts the thread. Absent when the display cannot be reached.
    static std::unique_ptr<X11EventThread> start(const std::string& displayName);
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

    // The thread's connection. Grabs made on it deliver their events here.
    const XConnection& connection() const { return *connection_; }
    const X11KeyboardMap& keyboardMap() const { return keyboardMap_; }
    // Whether raw key events could be selected (XInput 2.2 present).
    bool observesRawKeys() const { return observesRawKeys_; }
    // Event thread only, for listeners of a grabbed key's core press: how many
    // raw presses of the key have come so far, or nothing without raw events.
    // Every press of a keyboard (or of XTest) makes one raw press, which comes
    // before the core event of the same press on the same connection; the
    // server's auto-repeat makes core presses only.
    std::optional<std::uint32_t> rawPressesOf(xcb_keycode_t keycode) const;

    // Listeners may be added from any thread, at any time.
    void addEventListener(EventListener listener);
    void addKeyListener(KeyListener listener);
    void addMappingListener(MappingListener listener);

    // Sends a marker through the server to this thread: its listeners get it
    // as an event after every event the server had sent this connection when
    // it took the request. Any thread.
    void sendMarker(std::uint32_t value);
    // The value of a marker event, absent for any other event.
    static std::optional<std::uint32_t> markerOf(const xcb_generic_event_t& event);

    // Wakes the thread and joins it; the connection stays open. Idempotent.
    void stop();

private:
    explicit X11EventThread(std::unique_ptr<XConnection> connection);
    void selectInput();
    void run();
    // Replaces what the tracker believes down with the server's key vector.
    void resyncKeys(RawKeyTracker& tracker);
    void notifyKeyListeners(const KeyboardEvent& event);
    void dispatch(const xcb_generic_event_t& event);

    std::unique_ptr<XConnection> connection_;
    X11KeyboardMap keyboardMap_;
    xcb_window_t wakeWindow_ = XCB_WINDOW_NONE;
    std::uint8_t xinputOpcode_ = 0;
    bool observesRawKeys_ = false;
    std::array<std::uint32_t, 256> rawPresses_{};  // event thread only
    std::atomic<bool> stopping_{false};
    std::mutex listenerMutex_;
    std::vector<EventListener> eventListeners_;
    std::vector<KeyListener> keyListeners_;
    std::vector<MappingListener> mappingListeners_;
    std::thread thread_;
};

}  // namespace vistrel::x11
