#pragma once

#include <string>

#include "stage/StageProgram.hpp"

namespace vistrel {

// The GLSL text a stage renderer compiles. The application always uses the
// stage program; tests hand in altered copies to prove that a comparison
// against the CPU reference notices a changed constant.
struct GlProgramSource {
    std::string vertex;
    std::string fragment;

    static GlProgramSource stageProgram() {
        return {std::string(StageProgram::stageVertex), std::string(StageProgram::stageFragment)};
    }
};

}  // namespace vistrel
