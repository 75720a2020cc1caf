/*
 * Compiles and links the stage program, keeps the source picture in a texture and draws the two
 * together. build() must succeed first; then setSourceImage() uploads a frame or borrowTexture()
 * names a texture made elsewhere, and draw() sends the uniforms and paints whichever source is
 * selected. Each step that talks to GL needs the pipeline's context current on the calling thread,
 * and failures come back as values with the driver's log or the sizes involved. The recorded
 * texture size decides whether an upload reuses storage or makes it anew, so setting it to zero
 * forces new storage.
 */
#include "platform/gl/GlStagePipeline.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/GlCheck.hpp"
#include "platform/gl/GlStageSampling.hpp"
#include "stage/StageProgram.hpp"

namespace vistrel {

namespace {

// The length GL reports counts the terminating null, so the trailing nulls and newlines are
// trimmed to let the text end an error message neatly. A length of 0 gives an empty string.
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

// The shader is owned from the moment it is created, so a failed compile deletes it on return,
// after its log has been read into the error.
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
    // glCompileShader returns nothing; a bad shader text shows only in this status.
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
    // A shader that is deleted while attached lives on until its program goes. Detaching both lets
    // their owners free them when this function returns.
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
    // The size alone would miss two members that changed places, so the offsets are compared below
    // as well.
    if (size != static_cast<GLint>(sizeof(StageUniforms))) {
        return GlError{"the stage program's uniform block is " + std::to_string(size) + " bytes, not " +
                       std::to_string(sizeof(StageUniforms))};
    }
    struct Member {
        const char* name;
        GLint offset;
    };
    const std::array<Member, 5> members{{{"uvRect", offsetof(StageUniforms, uvRect)},
                                         {"dstRect", offsetof(StageUniforms, dstRect)},
                                         {"texSize", offsetof(StageUniforms, texSize)},
                                         {"scaleAndFilter", offsetof(StageUniforms, scaleAndFilter)},
                                         {"scaling", offsetof(StageUniforms, scaling)}}};
    for (const auto& member : members) {
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, &member.name, &index);
        if (index == GL_INVALID_INDEX) continue;  // unused by this program text: nothing to misread
        // Starting from -1 means that a query which writes nothing cannot pass for a match, since
        // real offsets are never negative.
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        if (offset != member.offset) {
            return GlError{std::string("the stage program's ") + member.name + " sits at byte " +
                           std::to_string(offset) + ", not " + std::to_string(member.offset)};
        }
    }
    // This mapping is kept in the program, so once is enough; draw() attaches the buffer to the
    // same binding point.
    glUniformBlockBinding(program, block, StageProgram::uniformBlockBinding);
    return GlCheck::status("binding the stage program's uniform block");
}

// The last row needs only its pixels, not its padding. A 3x2 image with 16 bytes per row needs 16
// * 1 + 3 * 4 = 28 bytes, not 32.
bool holdsItsPixels(const PixelBuffer& image) {
    if (image.isEmpty() || image.bytesPerRow < image.width * 4) return false;
    const auto needed = static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height - 1) +
                        static_cast<std::size_t>(image.width) * 4;
    return image.bgra.size() >= needed;
}

}  // namespace

GlResult<GlStagePipeline> GlStagePipeline::build(const GlProgramSource& source) {
    auto program = link(source);
    if (!program) return program.error();
    GlStagePipeline pipeline;
    pipeline.program_ = std::move(program).value();
    if (auto layout = checkUniformLayout(pipeline.program_.get()); !layout) return layout.error();

    glUseProgram(pipeline.program_.get());
    const std::string samplerName(StageProgram::textureSamplerName);
    const GLint sampler = glGetUniformLocation(pipeline.program_.get(), samplerName.c_str());
    // glUniform1i writes to the program in use, hence glUseProgram above. The location is -1 when
    // the program text has no active sampler of that name.
    if (sampler >= 0) glUniform1i(sampler, StageProgram::textureUnit);

    pipeline.uniformBuffer_ = GlBuffer::create();
    glBindBuffer(GL_UNIFORM_BUFFER, pipeline.uniformBuffer_.get());
    // Reserves the block's storage without contents; each draw() fills it whole.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(StageUniforms), nullptr, GL_DYNAMIC_DRAW);
    pipeline.texture_ = GlTexture::create();
    if (auto status = GlCheck::status("setting up the stage program"); !status) return status.error();
    return pipeline;
}

// Stores the name only: the pipeline never deletes it, so it must stay alive while it is drawn.
// Filtering and channel order are not set here either, so the texture has to bring its own.
void GlStagePipeline::borrowTexture(GLuint texture) {
    borrowedTexture_ = texture;
    drawsBorrowed_ = true;
}

// When nothing is borrowed this returns early and leaves the uploaded picture drawable.
void GlStagePipeline::forgetBorrowedTexture() {
    if (!drawsBorrowed_) return;
    borrowedTexture_ = 0;
    drawsBorrowed_ = false;
    // Nothing to draw until a new source comes: the uploaded texture holds a
    // picture older than the one that was borrowed. The next upload makes
    // its storage anew.
    textureWidth_ = textureHeight_ = 0;
}

// Borrowing ends before the image is checked, so even a rejected image drops the borrowed texture.
GlStatus GlStagePipeline::setSourceImage(const PixelBuffer& image) {
    drawsBorrowed_ = false;
    borrowedTexture_ = 0;
    if (!holdsItsPixels(image)) {
        return GlError{"the source image is empty or shorter than its size (" + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + ")"};
    }
    const GLint maxSize = GlCheck::intParameter(GL_MAX_TEXTURE_SIZE);
    if (image.width > maxSize || image.height > maxSize) {
        return GlError{"the source image " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       " exceeds the texture limit " + std::to_string(maxSize)};
    }

    glActiveTexture(GL_TEXTURE0 + StageProgram::textureUnit);
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    // Frames of an unchanged size skip this block and only overwrite the texels. A recorded size
    // of 0x0 never matches, because empty images were turned away above.
    if (image.width != textureWidth_ || image.height != textureHeight_) {
        // Immutable storage has a fixed size, so a new size needs a new name.
        texture_ = GlTexture::create();
        // Assigning the new owner deleted the old texture, which also unbound it, so the new name
        // has to be bound before its storage is made.
        glBindTexture(GL_TEXTURE_2D, texture_.get());
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, image.width, image.height);
        applyStageSampling();
        // The frame's bytes are B, G, R, A. They go up unchanged as if they
        // were RGBA, and the texture swizzle hands them to the program as
        // R = third byte, B = first byte. Swizzles are core OpenGL ES 3.0,
        // unlike the BGRA upload format (an extension that not every driver
        // offers with immutable storage), and they leave the program text
        // identical to the CPU reference: no byte order in the shader.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        // For the bytes 10, 20, 30, 255 the texture stores red 10 and blue 30; the program then
        // reads red 30 and blue 10, which is what B, G, R, A meant.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        if (auto status = GlCheck::status("creating the source texture"); !status) {
            // Forgets the size so that the next image tries to create storage again.
            textureWidth_ = textureHeight_ = 0;
            return status;
        }
        textureWidth_ = image.width;
        textureHeight_ = image.height;
    }

    // Rows may carry padding; GL skips it when told the row length in pixels.
    std::vector<std::uint8_t> packed;
    const std::uint8_t* pixels = image.bgra.data();
    // GL counts the row length in pixels, so 1040 bytes per row become 260, and a 256-pixel image
    // skips 4 after each row. A stride such as 14 bytes is no whole number of pixels, so those
    // rows are copied together first.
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
    // Rows start at multiples of 4 bytes on both paths, so this alignment adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The row length is context state; left set, it would skew later uploads that expect packed
    // rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return GlCheck::status("uploading the source image");
}

// Draws into whatever framebuffer and viewport the caller has set; neither is touched here.
GlStatus GlStagePipeline::draw(const StageUniforms& uniforms) {
    if (!hasSourceImage()) return GlError{"no source image to draw"};
    // The program's colours must replace what is there, and an overlay pass on the same context
    // may have turned blending on.
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glUseProgram(program_.get());
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_.get());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(StageUniforms), &uniforms);
    // The indexed binding belongs to the context, where other code can change it, so it is made
    // again for each draw.
    glBindBufferBase(GL_UNIFORM_BUFFER, StageProgram::uniformBlockBinding, uniformBuffer_.get());
    glActiveTexture(GL_TEXTURE0 + StageProgram::textureUnit);
    glBindTexture(GL_TEXTURE_2D, drawsBorrowed_ ? borrowedTexture_ : texture_.get());
    glDrawArrays(GL_TRIANGLES, 0, StageProgram::vertexCount);
    return GlCheck::status("drawing the stage program");
}

// Afterwards the owners' destructors make no GL calls. A borrowed name needs nothing, as it was
// never owned.
void GlStagePipeline::abandon() {
    program_.abandon();
    uniformBuffer_.abandon();
    texture_.abandon();
}

}  // namespace vistrel
