/*
 * Finds the server's relative pointer by name, opens it as an XInput device and sends XTest events
 * through it. Motion and buttons need that device and do nothing without it, while wheel() needs
 * only the display connection. Sending methods flush but don't wait, so call sync() before
 * checking the effect.
 */
#include "RelativeMouse.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

namespace vistrel::testing {

namespace {

Display* asDisplay(void* p) { return static_cast<Display*>(p); }
XDevice* asDevice(void* p) { return static_cast<XDevice*>(p); }

// The server's relative pointer, by name rather than by its usual id 6.
XID findXvfbMouse(Display* display) {
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    XID id = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].name && std::strcmp(devices[i].name, "Xvfb mouse") == 0) id = devices[i].id;
    }
    // The names belong to the list, but the id is copied out and outlives it.
    if (devices) XFreeDeviceList(devices);
    return id;
}

}  // namespace

RelativeMouse::RelativeMouse(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    display_ = d;
    if (const XID id = findXvfbMouse(d); id != 0) device_ = XOpenDevice(d, id);
}

RelativeMouse::~RelativeMouse() {
    // The device is closed over the display connection, so it has to go first.
    if (device_) XCloseDevice(asDisplay(display_), asDevice(device_));
    if (display_) XCloseDisplay(asDisplay(display_));
}

void RelativeMouse::move(int dx, int dy) {
    if (!device_) return;
    int axes[2] = {dx, dy};
    // True makes the two axis values, starting at axis 0, relative. CurrentTime is 0 and stands
    // here as the delay, so the event is sent without one.
    XTestFakeDeviceMotionEvent(asDisplay(display_), asDevice(device_), True, 0, axes, 2, CurrentTime);
    XFlush(asDisplay(display_));
}

void RelativeMouse::moveInSteps(int dx, int dy, int step) {
    // Each axis is cut to the step on its own. With (25, -10) and a step of 10 the moves are (10,
    // -10), (10, 0) and (5, 0). The step must be positive, or the remainder never shrinks.
    while (dx != 0 || dy != 0) {
        const int sx = std::clamp(dx, -step, step);
        const int sy = std::clamp(dy, -step, step);
        move(sx, sy);
        dx -= sx;
        dy -= sy;
    }
}

void RelativeMouse::press(int button) {
    if (!device_) return;
    XTestFakeDeviceButtonEvent(asDisplay(display_), asDevice(device_), static_cast<unsigned>(button), True, nullptr, 0,
                               CurrentTime);
    XFlush(asDisplay(display_));
}

void RelativeMouse::release(int button) {
    if (!device_) return;
    XTestFakeDeviceButtonEvent(asDisplay(display_), asDevice(device_), static_cast<unsigned>(button), False, nullptr, 0,
                               CurrentTime);
    XFlush(asDisplay(display_));
}

void RelativeMouse::click(int button) {
    press(button);
    release(button);
}

void RelativeMouse::wheel(int button) {
    if (!display_) return;
    // X reports one wheel step as a press and release of a button, so both are sent.
    XTestFakeButtonEvent(asDisplay(display_), static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(asDisplay(display_), static_cast<unsigned>(button), False, CurrentTime);
    XFlush(asDisplay(display_));
}

void RelativeMouse::sync() {
    if (display_) XSync(asDisplay(display_), False);
}

}  // namespace vistrel::testing
