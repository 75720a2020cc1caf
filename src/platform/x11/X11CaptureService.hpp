#pragma once

#include <string>

#include "platform/CaptureService.hpp"
#include "platform/SerialQueue.hpp"

namespace vistrel::x11 {

class XConnection;
class X11Screens;
struct X11Capabilities;

// Screen capture on X11. Displays are the RandR monitors with the identifiers
// the screens service reports; applications are the processes owning
// top-level windows. Streams and still images compose the windows themselves
// (see X11CaptureScene), so Vistrel's own windows never appear in them.
// Create and use it on the main thread; the connection, capabilities and
// screens must outlive it.
class X11CaptureService final : public CaptureService {
public:
    X11CaptureService(std::string displayName, const XConnection& connection, const X11Capabilities& capabilities,
                      const X11Screens& screens);

    // Answers at once, on the calling thread.
    void queryShareableContent(DesktopWindowsListed desktopWindows, OffScreenWindowsListed offScreenWindows,
                               ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const CaptureContentFilter& filter,
                                                const CaptureStreamConfiguration& configuration,
                                                CaptureStreamObserver& observer) override;
    // Takes the image on a worker thread with a connection of its own; the
    // completion runs there.
    void captureImage(const CaptureContentFilter& filter, const CaptureStreamConfiguration& configuration,
                      ImageCompletion completion) override;

private:
    const std::string displayName_;
    const XConnection& connection_;
    const X11Capabilities& capabilities_;
    const X11Screens& screens_;
    // Destroyed first: pending still images finish before the rest goes.
    SerialQueue stillImages_{"vistrel.x11.still-capture"};
};

}  // namespace vistrel::x11
