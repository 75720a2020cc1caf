/*
 * Owns an EGL context and uses it to draw the stage program into a renderbuffer and copy the
 * result back to memory. Creation makes the context first, then the pipeline and target names
 * inside it. A source image must be set before drawing, and a draw must succeed before pixels can
 * be read. The target is reallocated when the requested size changes, and its recorded size also
 * governs the read-back.
 */
#include "platform/gl/GlStageRenderer.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/gl/GlCheck.hpp"
#include "stage/StageProgram.hpp"

namespace vistrel {

GlResult<GlStageRenderer> GlStageRenderer::create() { return create(GlProgramSource::stageProgram()); }

GlResult<GlStageRenderer> GlStageRenderer::create(const GlProgramSource& source) {
    auto context = EglContext::create();
    if (!context) return context.error();
    GlStageRenderer renderer;
    renderer.context_ = std::move(context).value();
    // The context is already in the renderer here, so on failure its destructor can clean up what
    // was built so far.
    if (auto status = renderer.initialise(source); !status) return status.error();
    return renderer;
}

GlStatus GlStageRenderer::initialise(const GlProgramSource& source) {
    auto pipeline = GlStagePipeline::build(source);
    if (!pipeline) return pipeline.error();
    pipeline_.emplace(std::move(pipeline).value());
    // Only names are made here; ensureTarget() gives them storage once a size is known.
    framebuffer_ = GlFramebuffer::create();
    colorTarget_ = GlRenderbuffer::create();
    return GlCheck::status("setting up the offscreen target");
}

GlStageRenderer::~GlStageRenderer() {
    // With the context current, returning is enough: the members' own destructors then run in
    // reverse order of declaration, the context last.
    if (context_.isValid() && context_.makeCurrent()) return;
    // Without the context the names cannot be deleted; they go with it.
    if (pipeline_) pipeline_->abandon();
    framebuffer_.abandon();
    colorTarget_.abandon();
}

GlStatus GlStageRenderer::setSourceImage(const PixelBuffer& image) {
    if (auto current = context_.makeCurrent(); !current) return current;
    return pipeline_->setSourceImage(image);
}

GlStatus GlStageRenderer::ensureTarget(int width, int height) {
    if (width == targetWidth_ && height == targetHeight_) return GlDone{};
    const GLint maxSize = GlCheck::intParameter(GL_MAX_RENDERBUFFER_SIZE);
    if (width > maxSize || height > maxSize) {
        return GlError{"the target " + std::to_string(width) + "x" + std::to_string(height) +
                       " exceeds the render buffer limit " + std::to_string(maxSize)};
    }
    // Forgets the size before touching the storage. If a step below fails, no later request
    // matches the cached size, so the target is built again.
    targetWidth_ = targetHeight_ = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, colorTarget_.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorTarget_.get());
    if (auto status = GlCheck::status("creating the offscreen target"); !status) return status;
    const GLenum completeness = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (completeness != GL_FRAMEBUFFER_COMPLETE) {
        return GlError{GlCheck::errorText("completing the offscreen target", completeness)};
    }
    targetWidth_ = width;
    targetHeight_ = height;
    return GlDone{};
}

GlStatus GlStageRenderer::draw(const StageUniforms& uniforms, int width, int height) {
    // Cleared before any check, so readPixels() refuses after a failed draw instead of returning
    // an earlier frame.
    hasDrawn_ = false;
    if (width <= 0 || height <= 0) {
        return GlError{"the target size " + std::to_string(width) + "x" + std::to_string(height) + " is empty"};
    }
    if (!pipeline_->hasSourceImage()) return GlError{"no source image to draw"};
    if (auto current = context_.makeCurrent(); !current) return current;
    if (auto target = ensureTarget(width, height); !target) return target;

    // ensureTarget() returns early for an unchanged size without binding anything, so the
    // framebuffer is bound here each time.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glViewport(0, 0, width, height);
    if (auto status = pipeline_->draw(uniforms); !status) return status;
    hasDrawn_ = true;
    return GlDone{};
}

GlResult<PixelBuffer> GlStageRenderer::readPixels() {
    if (!hasDrawn_) return GlError{"nothing drawn to read back"};
    if (auto current = context_.makeCurrent(); !current) return current.error();
    PixelBuffer out = PixelBuffer::make(targetWidth_, targetHeight_);
    std::vector<std::uint8_t> rgba(out.bgra.size());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, targetWidth_, targetHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (auto status = GlCheck::status("reading the offscreen target"); !status) return status.error();
    // GL's rows run bottom to top; the canvas's run top to bottom.
    const std::size_t rowBytes = static_cast<std::size_t>(targetWidth_) * 4;
    for (int y = 0; y < targetHeight_; ++y) {
        // With a height of 3, output row 0 comes from GL row 2 and output row 2 from GL row 0.
        const std::uint8_t* from = rgba.data() + static_cast<std::size_t>(targetHeight_ - 1 - y) * rowBytes;
        std::uint8_t* to = out.row(y);
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            // Swaps the first and third bytes, turning R, G, B, A into B, G, R, A; green and alpha
            // keep their places.
            to[i + 0] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i + 0];
            to[i + 3] = from[i + 3];
        }
    }
    return out;
}

GlResult<PixelBuffer> GlStageRenderer::render(const StageUniforms& uniforms, int width, int height) {
    if (auto status = draw(uniforms, width, height); !status) return status.error();
    return readPixels();
}

std::string GlStageRenderer::rendererName() {
    // An empty name means that the context could not be made current or that GL gave no string.
    if (!context_.makeCurrent()) return {};
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString returns null on an error, and a std::string must not be built from a null
    // pointer.
    return name != nullptr ? name : "";
}

}  // namespace vistrel
