#pragma once

#include <chrono>

namespace vistrel::testing {

// The latch ignores a second press within 0.12 s of the last, which is one
// press seen twice; no hand latches again that fast, but a check's next key
// can follow its last latch that soon, so checks leave this much between.
inline constexpr auto kLatchRepeatGuard = std::chrono::milliseconds(200);

}  // namespace vistrel::testing
