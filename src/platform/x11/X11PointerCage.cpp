/*
 * Pens the pointer into one root pixel with four one-way XFixes barriers and moves the pen when
 * another pixel is asked for. pixel_ doubles as the flag that walls_ holds live barriers:
 * enclose() sets it after creating them, and destroyWalls() does nothing without it. Whoever
 * changes pixel_ or walls_ must therefore destroy the old walls first.
 */
#include "x11/X11PointerCage.hpp"

#include <algorithm>
#include <utility>

#include "x11/XConnection.hpp"

namespace vistrel::x11 {

namespace {

// Each wall reaches two pixels past the enclosed one, so a diagonal move
// cannot slip between two walls at a corner.
constexpr int kWallOverhang = 2;

// Clamping before the cast keeps a negative value from wrapping: -2 becomes 0, not 65534. The
// limit itself is allowed, since the far wall of the last pixel lies on the screen's edge.
std::uint16_t coordinate(int value, int limit) { return static_cast<std::uint16_t>(std::clamp(value, 0, limit)); }

}  // namespace

X11PointerCage::X11PointerCage(const XConnection& connection)
    : connection_(connection.get()),
      root_(connection.root()),
      rootWidth_(connection.screen().width_in_pixels),
      rootHeight_(connection.screen().height_in_pixels) {}

X11PointerCage::~X11PointerCage() { open(); }

// The source keeps its connection but loses pixel_, which is enough to stop its destructor from
// deleting the barriers taken over here.
X11PointerCage::X11PointerCage(X11PointerCage&& other) noexcept
    : connection_(other.connection_),
      root_(other.root_),
      rootWidth_(other.rootWidth_),
      rootHeight_(other.rootHeight_),
      walls_(other.walls_),
      pixel_(std::exchange(other.pixel_, std::nullopt)) {}

X11PointerCage& X11PointerCage::operator=(X11PointerCage&& other) noexcept {
    if (this != &other) {
        open();
        connection_ = other.connection_;
        root_ = other.root_;
        rootWidth_ = other.rootWidth_;
        rootHeight_ = other.rootHeight_;
        walls_ = other.walls_;
        pixel_ = std::exchange(other.pixel_, std::nullopt);
    }
    return *this;
}

void X11PointerCage::enclose(int x, int y) {
    if (pixel_ && (*pixel_)[0] == x && (*pixel_)[1] == y) return;
    const int w = rootWidth_;
    const int h = rootHeight_;
    // For pixel (100, 50) the vertical walls stand at x = 100 and x = 101 and run from y = 48 to
    // 53. The horizontal ones lie at y = 50 and y = 51 and run from x = 98 to 103.
    std::array<xcb_xfixes_barrier_t, 4> walls{};
    for (auto& wall : walls) wall = xcb_generate_id(connection_);
    const auto top = coordinate(y - kWallOverhang, h);
    const auto bottom = coordinate(y + 1 + kWallOverhang, h);
    const auto left = coordinate(x - kWallOverhang, w);
    const auto right = coordinate(x + 1 + kWallOverhang, w);
    // A wall lets the pointer cross only in the direction it names: the left
    // wall lets it go right, the right wall lets it go left, and so on.
    xcb_xfixes_create_pointer_barrier(connection_, walls[0], root_, coordinate(x, w), top, coordinate(x, w), bottom,
                                      XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_X, 0, nullptr);
    xcb_xfixes_create_pointer_barrier(connection_, walls[1], root_, coordinate(x + 1, w), top, coordinate(x + 1, w),
                                      bottom, XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_X, 0, nullptr);
    xcb_xfixes_create_pointer_barrier(connection_, walls[2], root_, left, coordinate(y, h), right, coordinate(y, h),
                                      XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_Y, 0, nullptr);
    xcb_xfixes_create_pointer_barrier(connection_, walls[3], root_, left, coordinate(y + 1, h), right,
                                      coordinate(y + 1, h), XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_Y, 0, nullptr);
    // Still works on the old ids, so it has to run before walls_ is overwritten. On the first call
    // pixel_ is empty and nothing is deleted.
    destroyWalls();
    walls_ = walls;
    pixel_ = std::array<int, 2>{x, y};
}

void X11PointerCage::open() {
    destroyWalls();
    pixel_.reset();
}

void X11PointerCage::destroyWalls() {
    if (!pixel_ || !connection_) return;
    for (auto wall : walls_) xcb_xfixes_delete_pointer_barrier(connection_, wall);
}

}  // namespace vistrel::x11
