#include "platform/gl/GlStageRenderer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "stage/StageProgram.hpp"

namespace vistrel {

namespace {

std::string glErrorText(const char* what, GLenum code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
    return std::string(what) + " failed (GL error " + hex + ")";
}

// Drains GL's error flags; the first one names the failure.
GlStatus checkGl(const char* what) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return GlDone{};
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return GlError{glErrorText(what, first)};
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

template <typename Shader>
GlResult<Shader> compile(const std::string& text, const char* stageName) {
    Shader shader = Shader::create();
    if (!shader) return GlError{std::string("glCreateShader for the ") + stageName + " stage failed"};
    const char* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader.get(), 1, &source, &length);
    glCompileShader(shader.get());
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        return GlError{std::string("the ") + stageName + " stage of the stage program does not compile: " +
                       shaderLog(shader.get())};
    }
    return shader;
}

GlResult<GlProgram> link(const GlProgramSource& source) {
    auto vertex = compile<GlVertexShader>(source.vertex, "vertex (stageVertex)");
    if (!vertex) return vertex.error();
    auto fragment = compile<GlFragmentShader>(source.fragment, "fragment (stageFragment)");
    if (!fragment) return fragment.error();

    GlProgram program = GlProgram::create();
    if (!program) return GlError{"glCreateProgram failed"};
    glAttachShader(program.get(), vertex.value().get());
    glAttachShader(program.get(), fragment.value().get());
    glLinkProgram(program.get());
    // The shaders may go once linked; the program keeps what it needs.
    glDetachShader(program.get(), vertex.value().get());
    glDetachShader(program.get(), fragment.value().get());
    GLint linked = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        return GlError{"the stage program does not link: " + programLog(program.get())};
    }
    return program;
}

// The C++ struct is uploaded as raw bytes, so the program's block must have
// exactly its layout. A mismatch would draw plausible-looking nonsense; this
// turns it into an error at start-up instead.
GlStatus checkUniformLayout(GLuint program) {
    const std::string blockName(StageProgram::uniformBlockName);
    const GLuint block = glGetUniformBlockIndex(program, blockName.c_str());
    if (block == GL_INVALID_INDEX) return GlError{"the stage program has no uniform block " + blockName};
    GLint size = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    if (size != static_cast<GLint>(sizeof(StageUniforms))) {
        return GlError{"the stage program's uniform block is " + std::to_string(size) + " bytes, not " +
                       std::to_string(sizeof(StageUniforms))};
    }
    struct Member {
        const char* name;
        GLint offset;
    };
    const std::array<Member, 4> members{{{"uvRect", offsetof(StageUniforms, uvRect)},
                                         {"dstRect", offsetof(StageUniforms, dstRect)},
                                         {"texSize", offsetof(StageUniforms, texSize)},
                                         {"scaleAndFilter", offsetof(StageUniforms, scaleAndFilter)}}};
    for (const auto& member : members) {
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, &member.name, &index);
        if (index == GL_INVALID_INDEX) continue;  // unused by this program text: nothing to misread
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        if (offset != member.offset) {
            return GlError{std::string("the stage program's ") + member.name + " sits at byte " +
                           std::to_string(offset) + ", not " + std::to_string(member.offset)};
        }
    }
    glUniformBlockBinding(program, block, StageProgram::uniformBlockBinding);
    return checkGl("binding the stage program's uniform block");
}

bool holdsItsPixels(const PixelBuffer& image) {
    if (image.isEmpty() || image.bytesPerRow < image.width * 4) return false;
    const auto needed = static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height - 1) +
                        static_cast<std::size_t>(image.width) * 4;
    return image.bgra.size() >= needed;
}

GLint intParameter(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

GlResult<GlStageRenderer> GlStageRenderer::create() { return create(GlProgramSource::stageProgram()); }

GlResult<GlStageRenderer> GlStageRenderer::create(const GlProgramSource& source) {
    auto context = EglContext::create();
    if (!context) return context.error();
    GlStageRenderer renderer;
    renderer.context_ = std::move(context).value();
    if (auto status = renderer.initialise(source); !status) return status.error();
    return renderer;
}

GlStatus GlStageRenderer::initialise(const GlProgramSource& source) {
    auto program = link(source);
    if (!program) return program.error();
    program_ = std::move(program).value();
    if (auto layout = checkUniformLayout(program_.get()); !layout) return layout;

    glUseProgram(program_.get());
    const std::string samplerName(StageProgram::textureSamplerName);
    const GLint sampler = glGetUniformLocation(program_.get(), samplerName.c_str());
    if (sampler >= 0) glUniform1i(sampler, StageProgram::textureUnit);

    uniformBuffer_ = GlBuffer::create();
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_.get());
    glBufferData(GL_UNIFORM_BUFFER, sizeof(StageUniforms), nullptr, GL_DYNAMIC_DRAW);
    framebuffer_ = GlFramebuffer::create();
    texture_ = GlTexture::create();
    colorTarget_ = GlRenderbuffer::create();
    return checkGl("setting up the stage program");
}

GlStageRenderer::~GlStageRenderer() {
    if (context_.isValid() && context_.makeCurrent()) return;
    // Without the context the names cannot be deleted; they go with it.
    program_.abandon();
    uniformBuffer_.abandon();
    texture_.abandon();
    framebuffer_.abandon();
    colorTarget_.abandon();
}

GlStatus GlStageRenderer::setSourceImage(const PixelBuffer& image) {
    if (!holdsItsPixels(image)) {
        return GlError{"the source image is empty or shorter than its size (" + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + ")"};
    }
    if (auto current = context_.makeCurrent(); !current) return current;
    const GLint maxSize = intParameter(GL_MAX_TEXTURE_SIZE);
    if (image.width > maxSize || image.height > maxSize) {
        return GlError{"the source image " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       " exceeds the texture limit " + std::to_string(maxSize)};
    }

    glActiveTexture(GL_TEXTURE0 + StageProgram::textureUnit);
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    if (image.width != textureWidth_ || image.height != textureHeight_) {
        // Immutable storage has a fixed size, so a new size needs a new name.
        texture_ = GlTexture::create();
        glBindTexture(GL_TEXTURE_2D, texture_.get());
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, image.width, image.height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // The frame's bytes are B, G, R, A. They go up unchanged as if they
        // were RGBA, and the texture swizzle hands them to the program as
        // R = third byte, B = first byte. Swizzles are core OpenGL ES 3.0,
        // unlike the BGRA upload format (an extension that not every driver
        // offers with immutable storage), and they leave the program text
        // identical to the CPU reference: no byte order in the shader.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        if (auto status = checkGl("creating the source texture"); !status) {
            textureWidth_ = textureHeight_ = 0;
            return status;
        }
        textureWidth_ = image.width;
        textureHeight_ = image.height;
    }

    // Rows may carry padding; GL skips it when told the row length in pixels.
    std::vector<std::uint8_t> packed;
    const std::uint8_t* pixels = image.bgra.data();
    if (image.bytesPerRow % 4 == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, image.bytesPerRow / 4);
    } else {
        packed.resize(static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height));
        for (int y = 0; y < image.height; ++y) {
            std::copy_n(image.row(y), image.width * 4, packed.data() + static_cast<std::size_t>(y) * image.width * 4);
        }
        pixels = packed.data();
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return checkGl("uploading the source image");
}

GlStatus GlStageRenderer::ensureTarget(int width, int height) {
    if (width == targetWidth_ && height == targetHeight_) return GlDone{};
    const GLint maxSize = intParameter(GL_MAX_RENDERBUFFER_SIZE);
    if (width > maxSize || height > maxSize) {
        return GlError{"the target " + std::to_string(width) + "x" + std::to_string(height) +
                       " exceeds the render buffer limit " + std::to_string(maxSize)};
    }
    targetWidth_ = targetHeight_ = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, colorTarget_.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorTarget_.get());
    if (auto status = checkGl("creating the offscreen target"); !status) return status;
    const GLenum completeness = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (completeness != GL_FRAMEBUFFER_COMPLETE) {
        return GlError{glErrorText("completing the offscreen target", completeness)};
    }
    targetWidth_ = width;
    targetHeight_ = height;
    return GlDone{};
}

GlStatus GlStageRenderer::draw(const StageUniforms& uniforms, int width, int height) {
    hasDrawn_ = false;
    if (width <= 0 || height <= 0) {
        return GlError{"the target size " + std::to_string(width) + "x" + std::to_string(height) + " is empty"};
    }
    if (textureWidth_ == 0) return GlError{"no source image to draw"};
    if (auto current = context_.makeCurrent(); !current) return current;
    if (auto target = ensureTarget(width, height); !target) return target;

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glUseProgram(program_.get());
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_.get());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(StageUniforms), &uniforms);
    glBindBufferBase(GL_UNIFORM_BUFFER, StageProgram::uniformBlockBinding, uniformBuffer_.get());
    glActiveTexture(GL_TEXTURE0 + StageProgram::textureUnit);
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    glDrawArrays(GL_TRIANGLES, 0, StageProgram::vertexCount);
    if (auto status = checkGl("drawing the stage program"); !status) return status;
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
    if (auto status = checkGl("reading the offscreen target"); !status) return status.error();
    // GL's rows run bottom to top; the canvas's run top to bottom.
    const std::size_t rowBytes = static_cast<std::size_t>(targetWidth_) * 4;
    for (int y = 0; y < targetHeight_; ++y) {
        const std::uint8_t* from = rgba.data() + static_cast<std::size_t>(targetHeight_ - 1 - y) * rowBytes;
        std::uint8_t* to = out.row(y);
        for (std::size_t i = 0; i < rowBytes; i += 4) {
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
    if (!context_.makeCurrent()) return {};
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name != nullptr ? name : "";
}

}  // namespace vistrel
