#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace vistrel::testing {

// The test's own client of the X session: it moves the real pointer and
// presses real keys with XTest, and reads what the server says about windows.
// Qt's events are not pumped here: callers pump between steps.
class XProbe {
public:
    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool isConnected() const { return connection_ && !xcb_connection_has_error(connection_); }

    void movePointer(int x, int y);
    void pressButton(int button = 1);
    void releaseButton(int button = 1);
    void tapKeysym(std::uint32_t keysym);

    std::optional<std::string> stringProperty(xcb_window_t window, const std::string& property);
    bool hasProperty(xcb_window_t window, const std::string& property);
    // Children of root, bottom to top.
    std::vector<xcb_window_t> stackingOrder();
    // The child of root that holds the window (itself for override-redirect windows).
    std::optional<xcb_window_t> topLevelOf(xcb_window_t window);
    std::optional<xcb_window_t> activeWindow();
    xcb_window_t inputFocus();
    // The CLIPBOARD selection as UTF-8 text, asked for as any other client
    // would. `pump` runs while waiting, so an owner in this process can answer.
    std::optional<std::string> clipboardText(const std::function<void()>& pump);
    // A mapped override-redirect window, as the stage's own panels are made.
    xcb_window_t createPanel(int x, int y, int width, int height);
    void destroyWindow(xcb_window_t window);
    // Paints the root window's background in one colour.
    void setRootBackground(std::uint32_t rgb);

private:
    xcb_atom_t atom(const std::string& name);
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace vistrel::testing
