#pragma once

#include <cstdint>
#include <memory>

#include "platform/gl/GlResult.hpp"
#include "x11/X11BoundPixmap.hpp"

namespace vistrel::x11 {

class X11CaptureSurface;

// A way to make a capture surface's pixmap the texture a GL context samples,
// as compositors do with window pixmaps, so that the frame is never read back
// to memory nor uploaded. Where the driver shares the pixmap's memory with
// the texture (DRI3) no pixel is copied at all; a software driver copies the
// pixmap inside the server connection on each bind.
//
// Holds at most one bound pixmap. Every call, destruction included, needs the
// context it was made for current on the calling thread (or abandon() after
// that context is gone).
class X11PixmapBinder {
public:
    virtual ~X11PixmapBinder() = default;

    // The extension it binds with, for the log and the tests.
    virtual const char* extensionName() const = 0;

    // Binds the surface's pixmap, or binds it again when `serial` differs
    // from the last bind's, so that the texture shows what the pixmap holds
    // now; the same surface and serial cost nothing. A different surface lets
    // go of the last one first. An error when the pixmap cannot be bound: its
    // depth or visual has no matching configuration, the server refused, or
    // the surface was retired before its first bind. After an error nothing
    // is bound.
    virtual GlResult<X11BoundPixmap> bind(const std::shared_ptr<X11CaptureSurface>& surface,
                                          std::uint64_t serial) = 0;
    // Lets go of the bound pixmap and its texture, if any.
    virtual void unbind() = 0;
    // Forgets the bound pixmap's names without freeing them, for when the
    // context, and the names with it, are gone.
    virtual void abandon() = 0;
};

}  // namespace vistrel::x11
