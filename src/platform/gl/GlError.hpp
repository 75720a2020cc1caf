#pragma once

#include "platform/Result.hpp"

namespace vistrel {

// Why a GL or EGL operation did not happen.
using GlError = Failure;

}  // namespace vistrel
