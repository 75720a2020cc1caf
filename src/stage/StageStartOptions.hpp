#pragma once

#include <functional>
#include <optional>

#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "model/ZoomFitMode.hpp"
#include "platform/ScreenInfo.hpp"
#include "stage/StageVisualPrefs.hpp"

namespace vistrel {

// What a stage session shows and how it behaves, as startStage receives it.
struct StageStartOptions {
    std::optional<TargetWindowInfo> target;
    // Absent: the screen under the target or the pointer. An empty screen
    // (no desktop to draw on) starts nothing.
    std::optional<ScreenInfo> screen;
    bool wholeDisplay = false;
    std::optional<Rect> regionGlobalRect;
    ZoomFitMode fitMode = ZoomFitMode::fitScreen;
    double extraZoom = 1.0;
    StageVisualPrefs prefs;
    // Both are called on the main thread. The scale report comes once before
    // startStage returns and again whenever the magnification changes.
    std::function<void()> onEscape;
    std::function<void(double scale, bool isRegionLock)> onScaleChanged;
};

}  // namespace vistrel
