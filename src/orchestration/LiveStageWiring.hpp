#pragma once

#include <memory>

#include "geometry/WindowTargeting.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageDependencies.hpp"

namespace vistrel {

struct Platform;

// The platform services of the record, the queries and the toast left unset.
StageDependencies stageDependenciesOf(const Platform& platform);

// Window targeting over the platform's windows, applications, accessibility
// and screens.
WindowTargeting windowTargetingOf(const Platform& platform);

// The application's stage: the live controller over the platform's services,
// with click routing and the companion's windows from window targeting, the
// box-selection overlay and the application's toast panel.
std::unique_ptr<LiveStageController> makeLiveStage(const Platform& platform);

}  // namespace vistrel
