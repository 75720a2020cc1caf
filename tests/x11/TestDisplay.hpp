#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace vistrel::testing {

// The test's own client of the X session: it types with XTest, holds grabs
// the way another program would, and reads the server's state to check the
// backend's answers against.
class TestDisplay {
public:
    explicit TestDisplay(const std::string& display);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool isConnected() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }

    std::optional<xcb_keycode_t> keycodeOf(std::uint32_t keysym) const;
    // Presses and releases the keys with XTest, in order down and reverse order up.
    void tap(const std::vector<std::uint32_t>& keysyms);
    void keyDown(std::uint32_t keysym);
    void keyUp(std::uint32_t keysym);
    void keyDownCode(xcb_keycode_t keycode);
    void keyUpCode(xcb_keycode_t keycode);
    void sync();

    // The X error code of another program's hot-key grab (0 = it got the key).
    std::uint8_t grabKey(std::uint32_t keysym, std::uint16_t modifiers);
    bool grabKeyboard();
    void ungrabKeyboard();
    // Gives one keycode a new keysym list, as a layout change does.
    void remapKey(xcb_keycode_t keycode, std::uint32_t keysym);
    void warpPointer(int x, int y);
    // Where the server has the pointer, in root pixels.
    std::optional<std::pair<int, int>> pointerPosition();
    std::uint16_t modifierState();
    // The pointer's acceleration: numerator, denominator and threshold.
    struct PointerAcceleration {
        int numerator = 2;
        int denominator = 1;
        int threshold = 4;
    };
    std::optional<PointerAcceleration> pointerAcceleration();
    void setPointerAcceleration(const PointerAcceleration& acceleration);

    std::optional<std::uint32_t> activeWindow();
    // The child of root holding the window: the manager's frame.
    std::optional<xcb_window_t> frameOf(xcb_window_t window);
    // Outer geometry of a root child, border included.
    std::optional<std::vector<int>> outerGeometry(xcb_window_t window);
    std::vector<std::uint32_t> rootCardinals(const std::string& property);
    // A 32-bit list property of any window (cardinals, atoms, window ids).
    std::vector<std::uint32_t> windowCardinals(xcb_window_t window, const std::string& property);
    xcb_atom_t atom(const std::string& name);
    // The window that owns the selection; 0 when none does.
    xcb_window_t selectionOwner(const std::string& selection);

    // An active pointer grab on root, as another program would take one: true
    // when the server granted it, so no other client held the pointer.
    bool grabPointer();
    void ungrabPointer();
    // The windows directly below one, bottom of the stack first.
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    // WM_NAME, empty when the window has none or is gone.
    std::string windowName(xcb_window_t window);
    // A client message to root, as a pager or a task bar sends one to the
    // window manager about a window (_NET_WM_DESKTOP, WM_CHANGE_STATE).
    void askManager(xcb_window_t window, const std::string& message, const std::vector<std::uint32_t>& data);
    // Closes the connection of the client that made the window, as xkill
    // does: the server frees all of that client's resources at once.
    void killClientOf(xcb_window_t window);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace vistrel::testing
