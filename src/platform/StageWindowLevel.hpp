#pragma once

namespace vistrel {

// Window levels of Vistrel's overlay panels, just above the desktop's status
// bar (25). A panel of a higher level always stacks above one of a lower level.
enum class StageWindowLevel : int {
    canvas = 26,      // stage panel, beacon panel
    cornerPill = 27,  // the pill with the stage's buttons
    boxOverlay = 28,  // box selection
    hud = 29,         // toast
};

}  // namespace vistrel
