#pragma once

namespace vistrel {

// The marks every window Vistrel shows carries, whichever toolkit made it.
// The capture leaves out every top-level window that has the no-capture
// property (any type, any value), so the stage never films itself, a toast or
// the pill. The class pair makes the window list report the owner "Vistrel",
// which window targeting ignores.
inline constexpr char kNoCaptureAtomName[] = "_VISTREL_NO_CAPTURE";
inline constexpr char kVistrelWmClassInstance[] = "vistrel";
inline constexpr char kVistrelWmClassName[] = "Vistrel";

}  // namespace vistrel
