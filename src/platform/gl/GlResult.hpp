#pragma once

#include "platform/Result.hpp"
#include "platform/gl/GlError.hpp"

namespace vistrel {

// GL and EGL failures are ordinary outcomes on machines without a usable
// driver, so they travel as values.
template <typename T>
using GlResult = Result<T>;

using GlDone = Done;
using GlStatus = Status;

}  // namespace vistrel
