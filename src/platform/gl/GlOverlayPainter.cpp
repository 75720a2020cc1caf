/*
 * Draws rectangles and images over the window's picture with one small shader program. build()
 * makes the program, a white texture and one texture for each image slot. For each frame, begin()
 * sets the framebuffer size and the GL state that the drawing calls rely on, fillRect(),
 * strokeRectInside() and drawImage() all end in drawQuad(), and end() turns blending off. Solid
 * colours use the same path as images by tinting the white texture. setImage() may replace a
 * picture between frames, and its hasImage_ flag decides whether drawImage() draws.
 */
#include "platform/gl/GlOverlayPainter.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/GlCheck.hpp"

namespace vistrel {

namespace {

// A quad given in normalised device coordinates (x0, y0, x1, y1); the
// texture's first row lands at the top edge.
constexpr const char* kVertex = R"GLSL(#version 300 es
precision highp float;
uniform vec4 quad;
out vec2 imageUV;
const vec2 kCorners[6] = vec2[6](
    vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
    vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));
void main() {
    vec2 c = kCorners[gl_VertexID];
    gl_Position = vec4(mix(quad.x, quad.z, c.x), mix(quad.y, quad.w, c.y), 0.0, 1.0);
    imageUV = vec2(c.x, 1.0 - c.y);
}
)GLSL";

// Premultiplied colours throughout, so blending is ONE, ONE_MINUS_SRC_ALPHA.
constexpr const char* kFragment = R"GLSL(#version 300 es
precision highp float;
uniform highp sampler2D overlayTexture;
uniform vec4 tint;
in vec2 imageUV;
out vec4 fragColor;
void main() {
    fragColor = texture(overlayTexture, imageUV) * tint;
}
)GLSL";

// On success the caller owns the returned shader name and must delete it; on failure it is deleted
// here.
GlResult<GLuint> compileShader(GLenum stage, const char* text) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return GlError{"glCreateShader for the overlay program failed"};
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // Zero-filled, so the log is a valid string even if GL writes nothing. A longer log is cut
        // to fit.
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        return GlError{std::string("the overlay program does not compile: ") + log};
    }
    return shader;
}

// Leaves the texture bound, which build() relies on when it uploads the white pixel straight
// afterwards. The minifying filter has to be set because GL's default expects mipmaps, and without
// them the texture would be incomplete.
void configureTexture(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Images arrive as BGRA bytes and go up as if they were RGBA; the swizzle
    // puts the channels back, as for the stage's frames.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    // For example, the bytes 10, 20, 30, 255 mean blue 10, green 20, red 30. They are stored as
    // red 10 and blue 30, and sampling swaps those two back.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
}

// Scales the colour by its alpha to suit the ONE, ONE_MINUS_SRC_ALPHA blend: (1.0, 0.5, 0.0) at
// alpha 0.5 becomes (0.5, 0.25, 0.0, 0.5).
std::array<float, 4> premultiplied(const RGBAColor& c) {
    const auto a = static_cast<float>(c.alpha);
    return {static_cast<float>(c.red) * a, static_cast<float>(c.green) * a, static_cast<float>(c.blue) * a, a};
}

}  // namespace

GlResult<GlOverlayPainter> GlOverlayPainter::build() {
    auto vertex = compileShader(GL_VERTEX_SHADER, kVertex);
    if (!vertex) return vertex.error();
    auto fragment = compileShader(GL_FRAGMENT_SHADER, kFragment);
    if (!fragment) {
        // The vertex shader is a bare name without an owner, so this path has to delete it by
        // hand.
        glDeleteShader(vertex.value());
        return fragment.error();
    }
    GlOverlayPainter painter;
    painter.program_ = GlProgram::create();
    glAttachShader(painter.program_.get(), vertex.value());
    glAttachShader(painter.program_.get(), fragment.value());
    glLinkProgram(painter.program_.get());
    // Attached shaders are only marked for deletion and go when the program does. Doing this
    // before the link check covers both outcomes.
    glDeleteShader(vertex.value());
    glDeleteShader(fragment.value());
    GLint linked = GL_FALSE;
    glGetProgramiv(painter.program_.get(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return GlError{"the overlay program does not link"};
    // Locations are fixed by linking, so they are looked up after it and kept for drawQuad().
    painter.quadLocation_ = glGetUniformLocation(painter.program_.get(), "quad");
    painter.tintLocation_ = glGetUniformLocation(painter.program_.get(), "tint");
    glUseProgram(painter.program_.get());
    // Sets a uniform of the program in use, hence glUseProgram() first. Unit 0 is the one begin()
    // makes active.
    glUniform1i(glGetUniformLocation(painter.program_.get(), "overlayTexture"), 0);

    painter.white_ = GlTexture::create();
    configureTexture(painter.white_.get());
    // All four bytes are equal, so neither byte order nor the channel swap matters, and the
    // sampled colour times the tint is the tint itself.
    const std::uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    // These textures have no pixels yet; hasImage_ stays false until setImage() uploads some.
    for (auto& image : painter.images_) {
        image = GlTexture::create();
        configureTexture(image.get());
    }
    if (auto status = GlCheck::status("setting up the overlay program"); !status) return status.error();
    return painter;
}

void GlOverlayPainter::begin(int framebufferWidth, int framebufferHeight) {
    // At least 1, because drawQuad() divides by both sizes.
    framebufferWidth_ = framebufferWidth > 0 ? framebufferWidth : 1;
    framebufferHeight_ = framebufferHeight > 0 ? framebufferHeight : 1;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, framebufferWidth_, framebufferHeight_);
    // A scissor rectangle left enabled by earlier drawing would clip the overlays.
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_.get());
    glActiveTexture(GL_TEXTURE0);
}

// Restores blending alone; the program, viewport and texture binding stay as the overlay left
// them.
void GlOverlayPainter::end() { glDisable(GL_BLEND); }

void GlOverlayPainter::fillRect(const PixelRect& rect, const RGBAColor& colour) {
    if (colour.alpha <= 0.0) return;
    drawQuad(rect, white_.get(), premultiplied(colour));
}

void GlOverlayPainter::strokeRectInside(const PixelRect& r, double width, const RGBAColor& colour) {
    if (width <= 0.0) return;
    // Limits the edge to half the shorter side so that opposite edges cannot overlap. The side
    // edges also stop short of the top and bottom ones, since a translucent colour blended twice
    // would show at the corners. A 100 by 40 rectangle with width 2 gives two 100 by 2 strips and
    // two 2 by 36 ones; at 100 by 10 with width 8, w is 5 and the sides have no height, so
    // drawQuad() drops them.
    const double w = std::min(width, std::min(r.width, r.height) * 0.5);
    fillRect({r.x, r.y + r.height - w, r.width, w}, colour);                 // top
    fillRect({r.x, r.y, r.width, w}, colour);                                // bottom
    fillRect({r.x, r.y + w, w, r.height - 2.0 * w}, colour);                 // left
    fillRect({r.x + r.width - w, r.y + w, w, r.height - 2.0 * w}, colour);  // right
}

GlStatus GlOverlayPainter::setImage(Image which, const PixelBuffer& image) {
    const auto index = static_cast<std::size_t>(which);
    // Rows must hold four bytes per pixel and the buffer must cover every row, or the upload would
    // read past its end. An image that fails this is forgotten like an empty one, and the call
    // still reports success.
    if (image.isEmpty() || image.bytesPerRow < image.width * 4 ||
        image.bgra.size() < static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height)) {
        hasImage_[index] = false;
        return GlDone{};
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, images_[index].get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels. An image 10 pixels wide with 64 bytes per row gives 16,
    // so the 24 padding bytes after each row are skipped.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.bytesPerRow % 4 == 0 ? image.bytesPerRow / 4 : 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.bgra.data());
    // Unpack settings belong to the context, so a leftover row length would distort later uploads
    // elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    auto status = GlCheck::status("uploading an overlay image");
    // After a failed upload the slot counts as empty, so drawImage() does not show undefined
    // contents.
    hasImage_[index] = status.ok();
    return status;
}

bool GlOverlayPainter::hasImage(Image which) const { return hasImage_[static_cast<std::size_t>(which)]; }

void GlOverlayPainter::drawImage(Image which, const PixelRect& rect) {
    if (!hasImage(which)) return;
    // A tint of ones leaves the premultiplied pixels unchanged.
    drawQuad(rect, images_[static_cast<std::size_t>(which)].get(), {1.0f, 1.0f, 1.0f, 1.0f});
}

// Needs the program, active texture unit and framebuffer size set by begin(). Empty or negative
// sizes draw nothing.
void GlOverlayPainter::drawQuad(const PixelRect& r, GLuint texture, const std::array<float, 4>& tint) {
    if (r.width <= 0.0 || r.height <= 0.0) return;
    // Maps pixels to the range -1 to 1: in a framebuffer 800 wide, x = 200 gives 200 / 800 * 2 - 1
    // = -0.5. Both axes already run the way GL's do, so y is not flipped.
    auto ndcX = [&](double x) { return static_cast<float>(x / framebufferWidth_ * 2.0 - 1.0); };
    auto ndcY = [&](double y) { return static_cast<float>(y / framebufferHeight_ * 2.0 - 1.0); };
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform4f(quadLocation_, ndcX(r.x), ndcY(r.y), ndcX(r.x + r.width), ndcY(r.y + r.height));
    glUniform4f(tintLocation_, tint[0], tint[1], tint[2], tint[3]);
    // Six vertices make two triangles. The shader derives the corners from gl_VertexID, so no
    // vertex buffer is needed.
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// With the names zeroed, the members' destructors make no GL calls. The painter cannot draw after
// this.
void GlOverlayPainter::abandon() {
    program_.abandon();
    white_.abandon();
    for (auto& image : images_) image.abandon();
}

}  // namespace vistrel
