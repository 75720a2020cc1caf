/*
 * Lets readers on other threads use the scene's pixmap and tell the capture what they need.
 * Requests for pixels or a new area are stored and raise a descriptor the capture thread sleeps
 * on. Access to the pixmap goes through one mutex, which retire also takes.
 */
#include "x11/X11CaptureSurface.hpp"

#include "x11/X11ShmReadback.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

Result<std::shared_ptr<X11CaptureSurface>> X11CaptureSurface::create(const Description& description) {
    ThreadWake wake;
    if (!wake) return Failure{"no event descriptor for the capture surface"};
    return std::shared_ptr<X11CaptureSurface>(new X11CaptureSurface(description, std::move(wake)));
}

X11CaptureSurface::X11CaptureSurface(Description description, ThreadWake wake)
    : description_(std::move(description)), wake_(std::move(wake)) {}

void X11CaptureSurface::setPixelsWanted(bool wanted) {
    // The exchange returns the old value in one step, so only a change from false to true wakes
    // the capture; repeating true does not.
    const bool before = pixelsWanted_.exchange(wanted);
    if (wanted && !before) {
        // The capture may be asleep with nothing changed; the picture is due now.
        wake_.raise();
    }
}

void X11CaptureSurface::setAreaOfInterest(std::optional<FrameBox> area) {
    {
        std::lock_guard lock(areaMutex_);
        if (area_ == area) return;
        area_ = area;
    }
    // Changed parts that came into the area are due now.
    wake_.raise();
}

std::optional<FrameBox> X11CaptureSurface::areaOfInterest() const {
    std::lock_guard lock(areaMutex_);
    return area_;
}

void X11CaptureSurface::drainWake() const { wake_.drain(); }

bool X11CaptureSurface::withPixmap(const std::function<void(xcb_pixmap_t pixmap)>& use) const {
    // Held throughout the call, which is what makes retire wait. The mutex is not recursive, so
    // the callback must not call withPixmap, readPixels or retire on this surface.
    std::lock_guard lock(pixmapMutex_);
    if (retired_) return false;
    use(description_.pixmap);
    return true;
}

void X11CaptureSurface::retire() {
    std::lock_guard lock(pixmapMutex_);
    retired_ = true;
}

// Returns null when the surface is retired or the connection or readback cannot be made.
SharedPixelBuffer X11CaptureSurface::readPixels() const {
    SharedPixelBuffer pixels;
    withPixmap([&](xcb_pixmap_t pixmap) {
        // A connection of its own: the capture's belongs to the capture thread.
        auto connection = XConnection::open(description_.displayName);
        if (!connection) return;
        auto readback = X11ShmReadback::create(*connection, description_.width, description_.height);
        if (!readback) return;
        pixels = readback.value()->read(pixmap, {0, 0, description_.width, description_.height}, 0);
    });
    return pixels;
}

}  // namespace vistrel::x11
