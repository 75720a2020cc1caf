#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <xcb/xcb.h>

#include "x11/ThreadWake.hpp"
#include "platform/CaptureSurface.hpp"
#include "platform/Result.hpp"

namespace vistrel::x11 {

// The capture surface on X11: the pixmap the capture scene composes each
// frame into (the canvas, or the scaled frame), named by its XID, which any
// client of the same server may use. The scene owns the pixmap and frees it
// when it goes; it first retires this surface, and waits for a reader that
// is using the pixmap (withPixmap) to finish, so no reader ever uses a
// freed, perhaps already reused, XID.
//
// Readers on other connections see the pixmap as the server has it: the
// scene finishes each frame with a round trip before announcing it, but the
// next frame may be composed while a reader looks, as a compositor's window
// pixmaps are drawn while it samples them.
//
// Any thread, except where a method says otherwise.
class X11CaptureSurface final : public CaptureSurface {
public:
    struct Description {
        std::string displayName;  // the server the pixmap lives on
        xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
        int width = 0;
        int height = 0;
        std::uint8_t depth = 0;
        xcb_visualid_t visual = 0;  // the visual whose pixel format the pixmap holds
    };

    // Absent, with the reason, when the wake-up descriptor cannot be made.
    static Result<std::shared_ptr<X11CaptureSurface>> create(const Description& description);
    X11CaptureSurface(const X11CaptureSurface&) = delete;
    X11CaptureSurface& operator=(const X11CaptureSurface&) = delete;

    int width() const override { return description_.width; }
    int height() const override { return description_.height; }
    void setPixelsWanted(bool wanted) override;
    bool pixelsWanted() const override { return pixelsWanted_.load(); }
    void setAreaOfInterest(std::optional<FrameBox> area) override;
    std::optional<FrameBox> areaOfInterest() const override;
    // Reads the pixmap through a connection and shared memory of its own.
    SharedPixelBuffer readPixels() const override;

    std::uint8_t depth() const { return description_.depth; }
    xcb_visualid_t visual() const { return description_.visual; }
    const std::string& displayName() const { return description_.displayName; }

    // Runs `use` with the pixmap while the scene still keeps it, and returns
    // true; returns false without running it once the surface is retired.
    // The scene waits for `use` before freeing the pixmap: keep it short (a
    // request or two with their replies).
    bool withPixmap(const std::function<void(xcb_pixmap_t pixmap)>& use) const;

    // Capture thread. Readable whenever the readers came to want pixels
    // again, or moved the area of interest; the capture polls it and then
    // calls drainWake.
    int wakeFd() const { return wake_.fd(); }
    void drainWake() const;
    // Capture thread, before the pixmap is freed: readers get no pixmap from
    // now on.
    void retire();

private:
    X11CaptureSurface(Description description, ThreadWake wake);

    const Description description_;
    const ThreadWake wake_;
    std::atomic<bool> pixelsWanted_{true};
    mutable std::mutex areaMutex_;
    std::optional<FrameBox> area_;  // under areaMutex_
    mutable std::mutex pixmapMutex_;  // held while a reader uses the pixmap
    bool retired_ = false;            // under pixmapMutex_
};

}  // namespace vistrel::x11
