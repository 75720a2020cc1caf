/*
 * Fetches the rectangle's pixels once, in the constructor, and answers at() and count() from that
 * copy, so later changes on screen don't show. Check ok() before reading pixels, as at() uses the
 * reply unchecked.
 */
#include "RootShot.hpp"

#include <cstdlib>

namespace vistrel::testing {

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

RootShot::RootShot(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height)
    : width_(width), height_(height) {
    reply_ = x11::fetchReply(
        c, xcb_get_image_reply,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u));
    // Four bytes a pixel are needed: a 100 by 50 shot must hold 20000 bytes, or it counts as
    // failed.
    if (reply_ && xcb_get_image_data_length(reply_.get()) < width * height * 4) reply_.reset();
}

Rgb RootShot::at(int x, int y) const {
    // The coordinates must lie inside the rectangle. At width 100, pixel (3, 2) starts at byte
    // (200 + 3) * 4 = 812.
    const std::uint8_t* p = xcb_get_image_data(reply_.get()) + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {p[2], p[1], p[0]};
}

int RootShot::count(const Rgb& colour, int tolerance) const {
    int n = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) n += near(at(x, y), colour, tolerance) ? 1 : 0;
    }
    return n;
}

}  // namespace vistrel::testing
