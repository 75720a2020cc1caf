#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// Which drawer a stage canvas gets. OpenGL on a hardware driver; the CPU
// executor where OpenGL is a software rasteriser (which runs the stage
// program several times slower than the executor) or missing. The
// environment variable VISTREL_STAGE_BACKEND=gl|cpu overrides the choice.
struct StageBackendChoice {
    enum class Kind { gl, cpu };

    Kind kind = Kind::gl;
    // Why, in words for the log line.
    std::string reason;

    // forced: the variable's value, if set. glRenderer: the GL_RENDERER
    // string, or nothing when no OpenGL ES context could be made.
    static StageBackendChoice choose(std::optional<std::string_view> forced,
                                     std::optional<std::string_view> glRenderer);

    // The choice the variable alone makes (gl or cpu, in any case and
    // surrounding blanks); nothing when it is unset or says neither, so the
    // driver need not be asked when it decides.
    static std::optional<StageBackendChoice> forcedChoice(std::optional<std::string_view> forced);

    // The diagnostic line, "[Vistrel] " included.
    std::string logLine() const;

    friend bool operator==(const StageBackendChoice&, const StageBackendChoice&) = default;
};

}  // namespace vistrel
