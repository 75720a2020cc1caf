#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "platform/cpu/CpuFramePresenter.hpp"
#include "x11/XShmSegment.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

// Shows the CPU canvas's picture in an X window with MIT-SHM: the canvas
// draws straight into the shared-memory image (drawingSurface), and each
// changed area is put on the window from there, so the picture reaches the
// server without a copy and without passing through the socket. A picture
// kept elsewhere is copied into the image first. Where the server has no
// MIT-SHM, plain PutImage requests carry it.
//
// Thread: the render queue only. It has its own connection, so it never
// waits behind the event thread's traffic.
class X11ShmPresenter : public CpuFramePresenter {
public:
    enum class Transfer { sharedMemory, plainRequests };
    struct Options {
        // Shared memory when the server offers it; plain requests otherwise.
        Transfer transfer = Transfer::sharedMemory;
    };

    // Presents onto `window` of the display. Absent when the display cannot
    // be reached, the window is gone, or its pixels are not 32-bit words
    // (depth 24 or 32 with 32 bits per pixel, which the BGRA picture is).
    static std::unique_ptr<X11ShmPresenter> open(const std::string& displayName, xcb_window_t window,
                                                 Options options);
    static std::unique_ptr<X11ShmPresenter> open(const std::string& displayName, xcb_window_t window) {
        return open(displayName, window, Options{});
    }

    ~X11ShmPresenter() override;
    X11ShmPresenter(const X11ShmPresenter&) = delete;
    X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

    CpuSurface drawingSurface(int width, int height) override;
    void present(const CpuSurface& picture, CpuArea area) override;

    bool usesSharedMemory() const { return useShm_; }

private:
    X11ShmPresenter(std::unique_ptr<XConnection> connection, xcb_window_t window, std::uint8_t depth, bool useShm);

    // A segment of width x height pixels, made anew for a new size; false
    // (and no more shared memory) when none can be made.
    bool ensureSegment(int width, int height);
    CpuSurface segmentSurface() const;
    bool presentShared(const CpuSurface& picture, CpuArea area);
    void putFromSegment(CpuArea area);
    void presentPlain(const CpuSurface& picture, CpuArea area);
    // Waits until the server has read the segment for every put so far, so
    // it can be written again.
    void awaitCompletion();

    std::unique_ptr<XConnection> connection_;
    xcb_window_t window_ = XCB_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
    std::uint8_t depth_ = 24;
    bool useShm_ = false;
    std::uint8_t completionEvent_ = 0;
    std::unique_ptr<XShmSegment> segment_;
    int segmentWidth_ = 0;
    int segmentHeight_ = 0;
    int awaitedCompletions_ = 0;
};

}  // namespace vistrel::x11
