#pragma once

#include "model/StageScalingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomPanMode.hpp"

namespace vistrel {

// The visual preferences a running or idle stage follows.
struct StageVisualPrefs {
    VisionFilterMode filter = VisionFilterMode::normal;
    bool halo = false;
    bool rail = false;
    bool escapeExits = true;
    ZoomPanMode panMode = ZoomPanMode::locked;
    bool showChrome = true;
    StageScalingMode scaling = StageScalingMode::smooth;

    friend bool operator==(const StageVisualPrefs&, const StageVisualPrefs&) = default;
};

}  // namespace vistrel
