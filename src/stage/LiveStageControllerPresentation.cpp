// The presentation of LiveStageController: captions, the corner pill and the
// idle halo/rail beacon.
#include "geometry/DesktopCoords.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/StagePanel.hpp"
#include "platform/StagePanelFactory.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageOverlayGeometry.hpp"

namespace vistrel {

// Each call first cancels the previous hide, so the newest caption sets the time. With 3 seconds
// each, a caption at 0 s followed by another at 2 s goes away at 5 s, not at 3.
void LiveStageController::showStageCaption(const std::string& text, double duration) {
    if (captionHideWork_) captionHideWork_->cancel();
    if (canvasView_) canvasView_->setCaptionBanner(text);
    // The work runs later on the main queue, when the controller may be gone, so it tests alive
    // before it touches any member.
    captionHideWork_ = deps_.mainQueue->asyncAfter(duration, [this, alive = alive_] {
        if (!alive.expired() && canvasView_) canvasView_->hideCaptionBanner();
    });
}

void LiveStageController::setupCornerPill(const ScreenInfo& screen, bool show) {
    if (cornerPillPanel_) cornerPillPanel_->orderOut();
    auto pill = deps_.panels->makePanel(StagePanelKind::cornerPill,
                                        StageOverlayGeometry::cornerPillFrame(screen.frame));
    if (show) pill->orderFrontRegardless();
    cornerPillPanel_ = std::move(pill);
}

// Brings the beacon in line with the current state, and can be called repeatedly: it removes,
// builds, rebuilds or merely updates the panel as needed.
void LiveStageController::updateIdleBeaconOverlay() {
    bool wanted = false;
    CursorOverlayFlags flags;
    {
        // Flags and session state are read under one lock so that they agree; the lock is released
        // before any panel work.
        std::lock_guard lock(snapshotLock_);
        flags = {.showHalo = showHalo_, .showRail = showRail_};
        wanted = (showHalo_ || showRail_) && !snapshot_.active;
    }
    if (!wanted) {
        if (beaconPanel_) beaconPanel_->orderOut();
        beaconPanel_.reset();
        beaconView_.reset();
        return;
    }
    auto screen = DesktopCoords::screenContaining(DesktopCoords::mouseGlobalPoint(*deps_.screens), *deps_.screens);
    if (!screen) screen = deps_.screens->mainScreen();
    // With no screen to show it on, an existing beacon stays as it is.
    if (!screen) return;

    // The panel is reused while the pointer stays on a screen with the same frame, and rebuilt
    // when that frame differs.
    if (!beaconPanel_ || beaconPanel_->frame() != screen->frame) {
        if (beaconPanel_) beaconPanel_->orderOut();
        auto panel = deps_.panels->makePanel(StagePanelKind::beacon, screen->frame);
        auto view = StageCanvasView::make(screen->frame.size, panel->makeCanvasBackend(), *deps_.mainQueue,
                                          mainScreenBackingScale());
        // Without this the canvas, which never gets a frame here, would ignore its backend's
        // redraw requests.
        view->makeOverlayOnly();
        panel->orderFrontRegardless();
        beaconPanel_ = std::move(panel);
        beaconView_ = std::move(view);
    }
    beaconView_->updateCursorOverlay(mouseInPanel(beaconPanel_.get()), flags);
}

}  // namespace vistrel
