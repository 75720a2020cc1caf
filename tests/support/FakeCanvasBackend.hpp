#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ContractLog.hpp"
#include "platform/StageCanvasBackend.hpp"

namespace vistrel::testing {

// A canvas backend that records what it is asked to draw. Contract checks:
// the main-thread methods run on the main thread; the draw methods run off
// it, always on the same thread, never two draws at once, and in the order
// createTexture (or a successful bindSurface), beginFrame, draw, present. It
// binds capture surfaces only when told to.
class FakeCanvasBackend final : public StageCanvasBackend {
public:
    struct Draw {
        SharedPixelBuffer frame;  // the uploaded frame; null when a surface was bound
        StageUniforms uniforms;
        CaptureSurfaceFrame surface;  // the bound surface, if any
    };

    FakeCanvasBackend(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    bool isReady() const override { return ready_.load(); }
    void configureDrawable(Size viewSize, double backingScale) override;
    void setOverlays(const StageOverlays& overlays) override;
    void flushTextureCache() override;
    bool createTexture(const SharedPixelBuffer& frame) override;
    bool bindSurface(const CaptureSurfaceFrame& frame) override;
    bool beginFrame() override;
    void draw(const StageUniforms& uniforms) override;
    void present() override;
    void presentAgain() override;
    void setRedrawRequest(RedrawRequest request) override;

    // Test controls.
    // Calls the canvas's redraw request, as a backend does when its picture
    // went stale (false when none is installed).
    bool requestRedraw();
    void setReady(bool ready) { ready_.store(ready); }
    void setTextureFails(bool fails) { textureFails_.store(fails); }
    void setBindsSurfaces(bool binds) { bindsSurfaces_.store(binds); }
    // How many binds were asked for, taken or not.
    int bindAttempts() const { return bindAttempts_.load(); }
    // While held, a draw waits inside createTexture.
    void holdDraws();
    void releaseDraws();
    // Waits until a draw is waiting inside createTexture.
    void waitForHeldDraw();

    std::vector<Draw> draws() const;
    std::size_t drawCount() const;
    StageOverlays lastOverlays() const;
    Size drawableSize() const;  // in pixels
    int flushCount() const;
    int presentAgainCount() const { return presentAgainCount_.load(); }

private:
    void requireRenderThread(const char* what);

    const MainQueue& mainQueue_;
    ContractLog& log_;
    std::atomic<bool> ready_{true};
    std::atomic<bool> textureFails_{false};
    std::atomic<bool> bindsSurfaces_{false};
    std::atomic<int> bindAttempts_{0};
    std::atomic<bool> inDraw_{false};
    std::atomic<int> presentAgainCount_{0};

    mutable std::mutex mutex_;
    RedrawRequest redrawRequest_;
    std::condition_variable held_;
    bool holding_ = false;
    bool waiting_ = false;
    std::thread::id renderThread_;
    SharedPixelBuffer texture_;
    CaptureSurfaceFrame boundSurface_;
    bool frameBegun_ = false;
    std::vector<Draw> draws_;
    StageOverlays overlays_;
    Size drawableSize_;
    int flushCount_ = 0;
};

}  // namespace vistrel::testing
