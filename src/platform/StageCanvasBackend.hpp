#pragma once

#include <functional>

#include "geometry/Size.hpp"
#include "platform/CaptureSurfaceFrame.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/StageOverlays.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// What draws a stage canvas: the stage program over one panel's surface (the
// OpenGL renderer), or a CPU executor of the same program. The canvas decides
// when to draw and with what; the backend only carries it out.
//
// A backend without a device, or whose program did not build, is valid: it
// reports isReady() false, and nothing is ever drawn on it.
//
// A draw is the sequence createTexture (or bindSurface), beginFrame, draw,
// present, all on the canvas's render queue, never two at once. An
// overlay-only canvas (the beacon) draws without a frame: beginFrame, draw,
// present. The main-thread methods may run while a draw is in progress; the
// backend keeps its own state consistent.
class StageCanvasBackend {
public:
    virtual ~StageCanvasBackend() = default;

    // Any thread. Whether a device and the built program exist.
    virtual bool isReady() const = 0;

    // Main thread. Sizes the drawable: viewSize points at backingScale pixels
    // per point, at least 1 x 1 pixel.
    virtual void configureDrawable(Size viewSize, double backingScale) = 0;
    // Main thread. The overlays to show from now on (see StageOverlays).
    virtual void setOverlays(const StageOverlays& overlays) = 0;
    // Main thread. Drops textures cached from earlier frames.
    virtual void flushTextureCache() = 0;

    // Render queue. Makes the frame the texture of the next draw. False when
    // no texture can be made: the canvas then skips this draw.
    virtual bool createTexture(const SharedPixelBuffer& frame) = 0;
    // Render queue. Makes a capture's surface, as the given frame shows it,
    // the texture of the next draw: bound where it lies, so the frame needs no
    // pixels. A later serial of the same surface binds it again; the same
    // serial only draws it again. False when this backend cannot bind it (it
    // never binds, the window system offers no way, the surface is of a kind
    // it cannot bind, or the bind failed): the canvas then draws the frame's
    // pixels through createTexture. A backend that failed to bind a surface
    // keeps answering false for it, at no cost. The default never binds.
    virtual bool bindSurface(const CaptureSurfaceFrame& frame) {
        (void)frame;
        return false;
    }
    // Render queue. Takes the next drawable surface and starts a command
    // stream. False when either is unavailable: the canvas skips this draw.
    virtual bool beginFrame() = 0;
    // Render queue. Clears to the stage colour (0.03, 0.04, 0.07) and draws
    // the texture (uploaded or bound, whichever came last) through the stage
    // program with the 64-byte parameter block (texSize already in texture
    // pixels).
    virtual void draw(const StageUniforms& uniforms) = 0;
    // Render queue. Presents what was drawn, without waiting for the GPU.
    virtual void present() = 0;
    // Render queue. Puts the last presented picture on screen once more,
    // unchanged. A compositor that copies window contents when told of damage
    // can keep the first of two pictures presented in quick succession and
    // never show the second; the canvas calls this once its presents have
    // paused after such a burst. Backends whose pictures cannot be lost that
    // way ignore it.
    virtual void presentAgain() {}

    // What the backend calls, from any thread, when its picture went stale
    // without the canvas knowing: an overlay it draws changed, the drawn
    // cursor moved, or the window system lost the window's contents. The
    // canvas answers with a draw of its newest frame (none while it holds no
    // frame, unless it shows overlays only).
    using RedrawRequest = std::function<void()>;
    // Main thread. Installed once by the canvas; backends whose surface never
    // goes stale on its own may ignore it.
    virtual void setRedrawRequest(RedrawRequest request) { (void)request; }
};

}  // namespace vistrel
