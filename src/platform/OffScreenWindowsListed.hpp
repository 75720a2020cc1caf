#pragma once

namespace vistrel {

// Whether a content query lists windows that are not on screen (unmapped or
// on another workspace).
enum class OffScreenWindowsListed { yes, no };

}  // namespace vistrel
