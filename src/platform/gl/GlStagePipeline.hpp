#pragma once

#include "platform/PixelBuffer.hpp"
#include "platform/gl/GlObject.hpp"
#include "platform/gl/GlProgramSource.hpp"
#include "platform/gl/GlResult.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// The GL objects of the stage program, independent of where it draws: the
// linked program, its uniform buffer and the source texture. The source is
// either the pipeline's own texture, filled by uploads, or a texture someone
// else owns (a pixmap bound as a texture), whichever was set last. The offscreen
// renderer and the on-screen canvas both draw through it, into whatever
// framebuffer and viewport they have bound.
//
// Thread and context: every call, destruction included, needs the context
// the pipeline was built in to be current on the calling thread.
class GlStagePipeline {
public:
    // Compiles and links the program in the current context, and checks that
    // its uniform block has the 64-byte layout of StageUniforms.
    static GlResult<GlStagePipeline> build(const GlProgramSource& source);

    GlStagePipeline(GlStagePipeline&&) noexcept = default;
    GlStagePipeline& operator=(GlStagePipeline&&) noexcept = default;
    GlStagePipeline(const GlStagePipeline&) = delete;
    GlStagePipeline& operator=(const GlStagePipeline&) = delete;

    // Makes `image` the source texture: linear filtering, clamp-to-edge, no
    // mipmaps, the BGRA bytes presented to the program as RGBA. A frame of
    // the same size as the last one reuses its storage.
    GlStatus setSourceImage(const PixelBuffer& image);
    bool hasSourceImage() const { return drawsBorrowed_ ? borrowedTexture_ != 0 : textureWidth_ > 0; }

    // Draws from `texture` from now on, until the next setSourceImage or
    // forgetBorrowedTexture. The texture stays its owner's: it must set the
    // filtering (linear, clamp-to-edge, no mipmaps) and channel order, and
    // keep the name alive while the pipeline may draw from it.
    void borrowTexture(GLuint texture);
    // Stops drawing from a borrowed texture (its owner is about to delete it):
    // no source image until the next one is set.
    void forgetBorrowedTexture();
    bool drawsBorrowedTexture() const { return drawsBorrowed_; }

    // One draw of the program (six vertices) into the bound framebuffer and
    // viewport, with the uniforms uploaded byte for byte. Blending off.
    GlStatus draw(const StageUniforms& uniforms);

    // Forgets every name without deleting it, for when the context is gone
    // and the names went with it.
    void abandon();

private:
    GlStagePipeline() = default;

    GlProgram program_;
    GlBuffer uniformBuffer_;
    GlTexture texture_;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    GLuint borrowedTexture_ = 0;
    bool drawsBorrowed_ = false;
};

}  // namespace vistrel
