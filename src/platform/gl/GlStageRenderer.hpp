#pragma once

#include "platform/PixelBuffer.hpp"
#include "platform/gl/EglContext.hpp"
#include "platform/gl/GlObject.hpp"
#include "platform/gl/GlProgramSource.hpp"
#include "platform/gl/GlResult.hpp"
#include "platform/gl/GlStagePipeline.hpp"
#include "stage/StageUniforms.hpp"

#include <optional>
#include <string>

namespace vistrel {

// Draws the stage program offscreen with its own EGL context: upload a
// captured BGRA frame, draw one frame of a given size with a given parameter
// block, read the pixels back as BGRA (rows top to bottom). Every GL or EGL
// failure comes back as a GlError; nothing here aborts.
//
// Thread: one thread at a time. Each call makes the renderer's context
// current on the calling thread first.
class GlStageRenderer {
public:
    // A renderer of the stage program, or why none can be had.
    static GlResult<GlStageRenderer> create();
    // A renderer of other program text; its uniform block must still have
    // the 64-byte layout of StageUniforms.
    static GlResult<GlStageRenderer> create(const GlProgramSource& source);

    ~GlStageRenderer();
    GlStageRenderer(const GlStageRenderer&) = delete;
    GlStageRenderer& operator=(const GlStageRenderer&) = delete;
    GlStageRenderer(GlStageRenderer&&) noexcept = default;
    // Assigning would free the old objects after their context has gone.
    GlStageRenderer& operator=(GlStageRenderer&&) = delete;

    // Makes `image` the source texture: linear filtering, clamp-to-edge, no
    // mipmaps. A frame of the same size as the last one reuses its storage.
    GlStatus setSourceImage(const PixelBuffer& image);

    // Draws one frame into the offscreen RGBA8 target of width x height
    // pixels. The uniforms are uploaded byte for byte, texSize included.
    GlStatus draw(const StageUniforms& uniforms, int width, int height);

    // The pixels of the last draw, as BGRA with rows top to bottom.
    GlResult<PixelBuffer> readPixels();

    // draw() then readPixels().
    GlResult<PixelBuffer> render(const StageUniforms& uniforms, int width, int height);

    // The driver's own name for itself, such as "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string rendererName();
    const EglContext& context() const { return context_; }

private:
    GlStageRenderer() = default;
    GlStatus initialise(const GlProgramSource& source);
    GlStatus ensureTarget(int width, int height);

    // Declared first so that it is destroyed last, after the GL objects.
    EglContext context_;
    std::optional<GlStagePipeline> pipeline_;
    GlFramebuffer framebuffer_;
    GlRenderbuffer colorTarget_;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    bool hasDrawn_ = false;
};

}  // namespace vistrel
