#pragma once

#include <string>

namespace vistrel {

// Why a GL or EGL operation did not happen, in words fit for a "[Vistrel] " line.
struct GlError {
    std::string message;
};

}  // namespace vistrel
