#pragma once

#include <optional>

#include "platform/PixelBuffer.hpp"

namespace vistrel {

// The picture a capture stream keeps current on the window system's side (on
// X11 a pixmap of the server's), which a drawer may bind as a texture instead
// of uploading a frame's pixels. Every frame of the stream refers to it, and
// it outlives the stream while a frame does; what it shows afterwards is
// whatever the stream drew last, and readPixels() then answers nothing.
//
// Shared between the capture thread, which draws into it, and the readers of
// the frames; every method may be called from any thread.
class CaptureSurface {
public:
    virtual ~CaptureSurface() = default;

    // The picture's size in pixels: the size of the stream's frames.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Whether the stream's frames must carry their pixels. True from the
    // start: every frame carries them. A drawer that binds the surface sets
    // it false, and from then on frames come with the surface alone, with no
    // reading back. Set true again, the next frame carries the whole picture,
    // and the stream sends it at once, without waiting for a change.
    virtual void setPixelsWanted(bool wanted) = 0;
    virtual bool pixelsWanted() const = 0;

    // The part of the frames, in their pixels, that a reader shows. Frames
    // with pixels must be current there; outside it they may keep older
    // pixels (a frame's changedBox still says where it differs from the one
    // before). None, the default: the whole frame. A magnified view thereby
    // costs the reading of what it shows only. Parts that changed outside
    // the area and come into it are read at once, without waiting for a change.
    virtual void setAreaOfInterest(std::optional<FrameBox> area) = 0;
    virtual std::optional<FrameBox> areaOfInterest() const = 0;

    // The picture as it is now, read back on the calling thread (it waits for
    // the window system: a few milliseconds for a whole screen). Null once the
    // stream has stopped, or when the window system refuses the read.
    virtual SharedPixelBuffer readPixels() const = 0;
};

}  // namespace vistrel
