/*
 * Writes the requests it gets into lists and imitates just enough of a running stage for its
 * caller to react. Starting, zooming and locking a region set scale and regionLocked and then go
 * through report(), which passes both to the callback given at start. The options of the latest
 * start stay in current_, which report() and pressEscape() rely on.
 */
#include "RecordingStageControl.hpp"

#include <stdexcept>

#include "geometry/DesktopCoords.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/Platform.hpp"

namespace vistrel::testing {

void RecordingStageControl::startStage(StageStartOptions request) {
    // A start while running is recorded as a stop followed by a start.
    if (running) stopStage(StageStop::silent);
    Call call;
    call.name = "start";
    call.start = request;
    calls.push_back(call);
    running = true;
    screen_ = request.screen;
    current_ = std::move(request);

    // The same placement and fit the real stage uses, so the first report is realistic.
    StagePlacementRequest placement;
    // The desktop the test installed.
    const DesktopScreens& screens = DesktopCoords::orNoScreens(Platform::current().screens);
    // Screen frames count from the bottom left, global rectangles from the top left; the primary
    // screen's height links the two.
    const double primaryHeight = DesktopCoords::primaryScreenHeight(screens);
    placement.screenGlobal =
        DesktopCoords::globalRectFromBottomLeft(current_.screen.value_or(ScreenInfo{}).frame, primaryHeight);
    placement.mouseGlobal = DesktopCoords::mouseGlobalPoint(screens);
    if (current_.target) placement.targetBounds = current_.target->globalBounds;
    // Without a target there are no bounds to fit, so the whole display is used even if it was not
    // requested.
    placement.wholeDisplay = current_.wholeDisplay || !current_.target;
    placement.region = current_.regionGlobalRect;
    placement.fit = current_.fitMode;
    placement.extraZoom = current_.extraZoom;
    const auto placed = StageTransform::initialPlacement(placement);
    scale = StageTransform::computeDstAndScale(placed.visibleSourceRect, placement.screenGlobal).scale;
    regionLocked = placed.isRegionLock;
    report();
}

void RecordingStageControl::stopStage(StageStop mode) {
    Call call;
    call.name = "stop";
    call.stopMode = mode;
    calls.push_back(call);
    running = false;
    screen_.reset();
}

void RecordingStageControl::updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) {
    Call call;
    call.name = "updateZoomAndFit";
    call.fit = fitMode;
    call.extraZoom = extraZoom;
    calls.push_back(call);
}

void RecordingStageControl::applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                             std::optional<Point> anchorGlobal) {
    Call call;
    call.name = "applyZoomAtPoint";
    call.multiplier = multiplier;
    call.absoluteFactor = absoluteFactor;
    call.anchor = anchorGlobal;
    calls.push_back(call);
    // A preset scale wins, then the absolute factor, then the multiplier: from 2.0, a multiplier
    // of 1.5 gives 3.0. With none of them the scale stays. The preset is not cleared by use.
    scale = nextReportedScale.value_or(absoluteFactor ? *absoluteFactor : scale * multiplier.value_or(1.0));
    regionLocked = false;
    report();
}

TrackingArbiter::Verdict RecordingStageControl::followTarget(const TrackedTarget& target, const TrackingPrefs& prefs) {
    Call call;
    call.name = "followTarget";
    call.target = target;
    call.tracking = prefs;
    calls.push_back(call);
    return followVerdict;
}

void RecordingStageControl::applyRegionLock(const Rect& sourceGlobalRect) {
    Call call;
    call.name = "applyRegionLock";
    call.rect = sourceGlobalRect;
    calls.push_back(call);
    // A lock carries no zoom factor, so the scale stays as it was unless a preset is given.
    if (nextReportedScale) scale = *nextReportedScale;
    regionLocked = true;
    report();
}

// A screen rectangle at (100, 40) of 800 by 600 comes back at (50, 20) with 400 by 300.
Rect RecordingStageControl::mapScreenRectToSourceGlobalRect(const Rect& screenRect) {
    Call call;
    call.name = "map";
    call.rect = screenRect;
    calls.push_back(call);
    // Half size about the same origin: a visible, checkable transformation.
    return Rect{screenRect.minX() / 2, screenRect.minY() / 2, screenRect.width() / 2, screenRect.height() / 2};
}

void RecordingStageControl::setVisualPrefs(const StageVisualPrefs& prefs) { prefsHistory.push_back(prefs); }

std::optional<ScreenInfo> RecordingStageControl::currentTargetScreen() const { return screen_; }

void RecordingStageControl::pressEscape() {
    if (!running || !current_.onEscape) throw std::logic_error("Escape without a running stage");
    // The handler may restart the stage, which overwrites current_, so a copy is called to keep
    // the running function alive.
    auto onEscape = current_.onEscape;
    onEscape();
}

std::vector<std::string> RecordingStageControl::callNames() const {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.name);
    return names;
}

// Searches from the newest call backwards; only startStage fills start. The reference points into
// calls, so recording another call may invalidate it.
const StageStartOptions& RecordingStageControl::lastStart() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->start) return *it->start;
    }
    throw std::logic_error("the stage was never started");
}

void RecordingStageControl::report() {
    if (current_.onScaleChanged) current_.onScaleChanged(scale, regionLocked);
}

}  // namespace vistrel::testing
