#pragma once

namespace vistrel {

// Whether a content query lists the desktop's own windows (its background
// and panels) beside the applications' windows.
enum class DesktopWindowsListed { yes, no };

}  // namespace vistrel
