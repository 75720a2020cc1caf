#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"

namespace vistrel {

class MainQueue;
class DesktopScreens;
class DesktopApplications;
class DesktopAccessibility;
class CaptureService;
class StagePanelFactory;
class StageInputHook;
class StageToastPresenter;

// Everything the live stage reaches outside itself. The platform services
// come from the application's Platform record; the three queries and the toast
// belong to other parts of the core (window targeting, the box selector, the
// toast panel) and are handed in by the stage's owner. Pointers are borrowed
// and must outlive the controller.
struct StageDependencies {
    MainQueue* mainQueue = nullptr;                 // required
    DesktopScreens* screens = nullptr;              // required
    CaptureService* capture = nullptr;              // required
    StagePanelFactory* panels = nullptr;            // required
    DesktopApplications* applications = nullptr;   // absent: no activation, own pid 0
    DesktopAccessibility* accessibility = nullptr;  // absent: never trusted, no raise
    StageInputHook* inputHook = nullptr;            // absent: a view-only stage
    StageToastPresenter* toast = nullptr;           // absent: no toast

    // The process owning the window under a top-left point. Unset: none found.
    std::function<std::optional<std::int32_t>(Point globalPoint)> findPIDUnderGlobalPoint;
    // The companion overlay's visible windows, top-left. Unset: none.
    std::function<std::vector<Rect>()> visibleAmbientGlobalRects;
    // Whether the box-selection overlay is open. Unset: never.
    std::function<bool()> isBoxSelectionActive;
};

}  // namespace vistrel
