#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/CaptureFrame.hpp"
#include "platform/PixelBuffer.hpp"
#include "x11/PixelBox.hpp"
#include "x11/X11CaptureSurface.hpp"
#include "x11/X11CapturedWindow.hpp"
#include "x11/X11RenderFormats.hpp"
#include "x11/X11ShmReadback.hpp"
#include "x11/XOwnedId.hpp"
#include "platform/Result.hpp"

namespace vistrel::x11 {

class XConnection;

// The picture of one rectangle of the root window as the user would see it
// without Vistrel: the top-level windows that meet the rectangle, in stacking
// order, over the root background, leaving out every window that carries the
// no-capture property or belongs to an excluded process. Kept server-side in
// a canvas pixmap and updated only where something changed (Damage on each
// window, never on root, so our own stage repainting costs nothing); frames
// are read back with MIT-SHM, scaled with XRender when the frame size differs.
//
// The pixmap each frame ends up in (the canvas, or the scaled frame) is also
// the scene's capture surface: a stream's frames name it, and a drawer that
// binds it lets the scene skip the read-back (renderFrame).
//
// One connection, one thread: the owner feeds it the connection's events and
// asks for frames on that same thread. Destroying it frees every server
// resource it made.
class X11CaptureScene {
public:
    struct Options {
        PixelBox rootRect;          // the captured rectangle, root pixels
        int pixelWidth = 64;        // frame size
        int pixelHeight = 64;
        std::vector<std::int32_t> excludedPIDs;
        // A client window whose top-level (its frame, or itself when not
        // reparented) is the source; none captures the rectangle, whatever
        // comes and goes in it.
        xcb_window_t followedWindow = XCB_WINDOW_NONE;
    };

    // The reason instead when an extension is missing or the rectangle or
    // frame size is empty.
    static Result<std::unique_ptr<X11CaptureScene>> create(const XConnection& connection, const Options& options);
    ~X11CaptureScene();
    X11CaptureScene(const X11CaptureScene&) = delete;
    X11CaptureScene& operator=(const X11CaptureScene&) = delete;

    // Takes note of one event of the connection (structure, property, damage).
    void handleEvent(const xcb_generic_event_t& event);
    // Something may have changed since the last frame.
    bool hasChanges() const;
    // The followed window's top-level was unmapped, destroyed or reparented
    // away, or was gone before the capture began.
    bool sourceLost() const { return sourceLost_; }
    // The screen (the root window) changed size since set-up: a monitor was
    // added, removed or set to another mode.
    bool screenResized() const { return screenResized_; }
    // The followed window's top-level box (root pixels, border included),
    // grown to hold the dialogs it has open (shown windows whose
    // WM_TRANSIENT_FOR names it, or one of those), when it is new since the
    // last call: the first time after set-up, then after each move, resize,
    // or dialog shown or gone. Absent when nothing changed or nothing is
    // followed.
    std::optional<PixelBox> takeSourceBoxChange();
    // Whether a captured window lies under another top-level (which may be
    // one of ours). Redirecting such a window exposes the covered part, and
    // its owner repaints it a moment later.
    bool hasCoveredWindows() const;

    // Brings the canvas up to date and returns a frame when the picture
    // changed; null when nothing did (or the source was lost).
    SharedPixelBuffer render();
    // Brings the canvas up to date and returns a complete frame when the
    // picture changed, or when the surface's readers came to want pixels
    // again; none otherwise (or when the source was lost, or a read failed).
    // The frame names the surface; it carries pixels while the surface's
    // readers want them: the changed box read back, or the whole picture
    // after frames without pixels. Without pixels it reads nothing, and one
    // round trip makes sure the server has composed the frame before anyone
    // on another connection reads the surface.
    std::optional<CaptureFrame> renderFrame();

    // Shared with the frames' readers; outlives the scene, retired with it.
    const std::shared_ptr<X11CaptureSurface>& surface() const { return surface_; }

private:
    void noteRootSize(int width, int height);
    X11CaptureScene(const XConnection& connection, const Options& options, X11RenderFormats formats,
                    std::uint8_t damageEventBase);
    Status setUp();
    void readBackground();
    void reconcile();
    void readMarks(const std::vector<xcb_window_t>& windows);
    bool shouldCapture(const X11CapturedWindow& w) const;
    void attach(X11CapturedWindow& w);
    PixelBox collectDamage();
    bool isHiddenByOpaqueWindowAbove(const PixelBox& box, xcb_window_t window) const;
    void compose(const PixelBox& rootBox);
    // Brings the canvas and the scaled frame up to date; the changed box in
    // frame pixels, none when nothing changed. `changeTimeNs` is set to when
    // the first change it shows was learnt of.
    std::optional<PixelBox> update(std::int64_t& changeTimeNs);
    bool resumesPixels() const { return surface_->pixelsWanted() && !lastFrameHadPixels_; }
    // The frame pixels the readers show: the surface's area of interest
    // within the frame, or the whole frame.
    PixelBox wantedBox() const;
    // Of the changed box, what to read now, with what the readers' moved
    // area brought in from earlier changes; remembers what it leaves unread.
    PixelBox boxToRead(const PixelBox& changed);
    // Whether earlier changes left unread lie in the readers' moved area.
    bool owesWantedPixels() const;
    xcb_pixmap_t framePixmap() const { return isScaled() ? scaled_.id() : canvas_.id(); }
    PixelBox scaleToFrame(const PixelBox& canvasBox) const;
    bool isScaled() const;

    const XConnection& connection_;
    xcb_connection_t* c_ = nullptr;
    const Options options_;
    const X11RenderFormats formats_;
    const std::uint8_t damageEventBase_ = 0;
    xcb_atom_t noCaptureAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t rootPixmapAtom_ = XCB_ATOM_NONE;
    xcb_atom_t setRootPixmapAtom_ = XCB_ATOM_NONE;
    // A compositing manager's overlay window shows everything, ours included: never captured.
    xcb_window_t overlayWindow_ = XCB_WINDOW_NONE;

    std::map<xcb_window_t, X11CapturedWindow> windows_;
    std::vector<xcb_window_t> stacking_;  // root children, bottom to top
    std::map<xcb_window_t, xcb_window_t> markOwners_;  // examined window -> its top-level
    // What the last frame was composed from: (window, outer box) bottom to top.
    std::vector<std::pair<xcb_window_t, PixelBox>> composedLayout_;

    XPixmap canvas_;
    XPicture canvasPicture_;
    XPixmap scaled_;
    XPicture scaledPicture_;
    XPicture background_;
    std::unique_ptr<X11ShmReadback> readback_;
    std::shared_ptr<X11CaptureSurface> surface_;
    std::uint64_t surfaceSerial_ = 0;
    // Whether the last frame carried pixels: if not, and its readers want
    // them again, the next frame is a whole read.
    bool lastFrameHadPixels_ = true;
    // Frame pixels that changed outside what the readers showed and were not
    // read (one box round them), and the wanted box the reads were last made
    // for: inside it nothing is owed.
    PixelBox unread_;
    PixelBox settledIn_;

    // The source's box united with its dialogs' boxes.
    PixelBox sourceBoxWithDialogs(const PixelBox& sourceBox) const;

    xcb_window_t source_ = XCB_WINDOW_NONE;
    bool sourceLost_ = false;
    // The root's size at set-up, and whether it has changed since.
    int rootWidth_ = 0;
    int rootHeight_ = 0;
    bool screenResized_ = false;
    std::optional<PixelBox> reportedSourceBox_;
    bool structureChanged_ = true;
    bool backgroundChanged_ = false;
    bool wholeCanvasDirty_ = true;
    // When the first damage since the last frame arrived (monotonic ns); 0 for none.
    std::int64_t firstDamageNs_ = 0;
};

}  // namespace vistrel::x11
