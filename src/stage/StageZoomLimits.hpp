#pragma once

namespace vistrel {

// How far the stage magnifies: from not at all up to twelve times (twelve
// times the fitted scale where fitting alone already magnifies more). The
// stage clamps its zoom to it; the commands clamp what they ask for and what
// they show.
struct StageZoomLimits {
    static constexpr double minimum = 1.0;
    static constexpr double maximum = 12.0;
};

}  // namespace vistrel
