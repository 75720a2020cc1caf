#pragma once

#include <functional>
#include <optional>
#include <string>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "model/ZoomFitMode.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/ScreenInfo.hpp"
#include "stage/StageStartOptions.hpp"
#include "stage/StageDrag.hpp"
#include "stage/StageStop.hpp"
#include "stage/StageVisualPrefs.hpp"
#include "platform/TrackedTarget.hpp"
#include "stage/TrackingArbiter.hpp"
#include "stage/TrackingPrefs.hpp"

namespace vistrel {

// The optical stage as the rest of the application sees it: the commands
// start, zoom and stop it, screen reading captions it and reads its newest
// frame. The live stage controller implements it; tests of the commands use a
// recording fake, so the orchestration is checked without capture or drawing.
//
// Main thread only, except latestCapturedFrame.
class StageControl {
public:
    virtual ~StageControl() = default;

    // Stops any running session first; returns before the capture runs.
    virtual void startStage(StageStartOptions options) = 0;
    virtual void stopStage(StageStop mode) = 0;
    virtual void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) = 0;
    // Absent arguments mean: no multiplier, no absolute factor, the stage's own anchor.
    virtual void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                  std::optional<Point> anchorGlobal) = 0;
    virtual void applyRegionLock(const Rect& sourceGlobalRect) = 0;
    // A rectangle drawn on the magnified screen, as the desktop rectangle it shows.
    virtual Rect mapScreenRectToSourceGlobalRect(const Rect& screenRect) = 0;
    // Works whether or not the stage is showing; the next start uses them.
    virtual void setVisualPrefs(const StageVisualPrefs& prefs) = 0;
    // The screen the running stage covers; absent when none runs.
    virtual std::optional<ScreenInfo> currentTargetScreen() const = 0;

    virtual bool isActive() const = 0;
    // A line of text over the running stage, for the given seconds.
    virtual void showStageCaption(const std::string& text, double duration) = 0;
    // Any thread. A copy of the newest captured frame; none when there is none.
    virtual std::optional<PixelBuffer> latestCapturedFrame() const = 0;
    // A place the keyboard moved to. The view moves to show it as the
    // preferences say, at once or, while the pointer is moving, once it has
    // rested; nothing moves in a box zoom or for a place outside the window.
    virtual TrackingArbiter::Verdict followTarget(const TrackedTarget& target, const TrackingPrefs& prefs) = 0;
    // Who hears of left-button drags on the content: the press, each move
    // and the release, each posted to the main queue after the input
    // decision, so the observer never holds up the desktop's input. Empty
    // stops the telling. Kept across sessions.
    using DragObserver = std::function<void(const StageDrag& drag)>;
    virtual void setDragObserver(DragObserver observer) = 0;
};

}  // namespace vistrel
