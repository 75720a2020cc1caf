#pragma once

#include <memory>

#include "geometry/WindowTargeting.hpp"
#include "stage/LiveStageController.hpp"

namespace vistrel {

struct Platform;

// Window targeting over the platform's windows, applications, accessibility
// and screens.
WindowTargeting windowTargetingOf(const Platform& platform);

// The application's stage: the live controller over the platform's services,
// with click routing and the companion's windows from window targeting, the
// box-selection overlay and the application's toast panel.
std::unique_ptr<LiveStageController> makeLiveStage(const Platform& platform);

}  // namespace vistrel
