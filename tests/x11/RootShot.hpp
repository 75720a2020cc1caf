#pragma once

#include <xcb/xcb.h>

#include "x11/XReply.hpp"

namespace vistrel::testing {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

bool near(const Rgb& a, const Rgb& b, int tolerance);

// A root screenshot of a rectangle, BGRX rows top to bottom: what the server
// shows there, override-redirect windows included.
class RootShot {
public:
    RootShot(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height);

    bool ok() const { return reply_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel at (x, y) of the rectangle.
    Rgb at(int x, int y) const;
    // How many pixels are within the tolerance of the colour.
    int count(const Rgb& colour, int tolerance) const;

private:
    x11::XReply<xcb_get_image_reply_t> reply_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vistrel::testing
