#pragma once

#include <functional>
#include <optional>

#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "platform/ScreenInfo.hpp"

namespace vistrel {

// What the settings store asks of the optical stage. The store owns exactly
// one stage for the life of the process and is the only caller; everything
// here runs on the main thread. The live stage controller implements it, and
// the store's tests use a recording fake, so the orchestration can be checked
// without capture or drawing.
class StageControl {
public:
    struct VisualPrefs {
        VisionFilterMode filter = VisionFilterMode::normal;
        bool halo = false;
        bool rail = false;
        bool escapeExits = true;
        ZoomPanMode panMode = ZoomPanMode::locked;
        bool showChrome = true;

        friend bool operator==(const VisualPrefs&, const VisualPrefs&) = default;
    };

    struct StartRequest {
        std::optional<TargetWindowInfo> target;
        ScreenInfo screen;
        bool wholeDisplay = false;
        std::optional<Rect> regionGlobalRect;
        ZoomFitMode fitMode = ZoomFitMode::fitScreen;
        double extraZoom = 1.0;
        VisualPrefs prefs;
        // Both are called on the main thread. The scale report comes once
        // before startStage returns and again whenever the magnification changes.
        std::function<void()> onEscape;
        std::function<void(double scale, bool regionLocked)> onScaleChanged;
    };

    enum class StopMode { announce, silent };

    virtual ~StageControl() = default;

    // Stops any running session first.
    virtual void startStage(StartRequest request) = 0;
    virtual void stopStage(StopMode mode) = 0;
    virtual void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) = 0;
    // Absent arguments mean: no multiplier, no absolute factor, the stage's own anchor.
    virtual void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                  std::optional<Point> anchorGlobal) = 0;
    virtual void applyRegionLock(const Rect& sourceGlobalRect) = 0;
    // A rectangle drawn on the magnified screen as the desktop rectangle it shows.
    virtual Rect mapScreenRectToSourceGlobalRect(const Rect& screenRect) = 0;
    // Works whether or not the stage is showing; the next start uses them.
    virtual void setVisualPrefs(const VisualPrefs& prefs) = 0;
    // The screen the running stage covers; absent when none runs.
    virtual std::optional<ScreenInfo> currentTargetScreen() const = 0;
};

}  // namespace vistrel
