// The input decisions of LiveStageController: taking the stage's state for
// the decider, writing the decided change back, and carrying decisions out.
#include <utility>

#include "platform/DesktopAccessibility.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/StageInputHook.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"

namespace vistrel {

// ---- The hook -------------------------------------------------------------------

void LiveStageController::installInputHookIfTrusted() {
    if (!deps_.inputHook || !deps_.accessibility || !deps_.accessibility->isProcessTrusted()) return;
    removeInputHook();
    inputHookInstalled_ = deps_.inputHook->install([this](const StageInputEvent& e) { return onInputEvent(e); });
}

void LiveStageController::removeInputHook() {
    if (!inputHookInstalled_) return;
    deps_.inputHook->remove();
    inputHookInstalled_ = false;
}

namespace {

bool movesThePointer(StageEventType type) {
    return type == StageEventType::mouseMoved || type == StageEventType::leftMouseDragged ||
           type == StageEventType::rightMouseDragged || type == StageEventType::otherMouseDragged;
}

}  // namespace

StageInputAnswer LiveStageController::onInputEvent(const StageInputEvent& event) {
    if (movesThePointer(event.type)) notePointerMoved();
    const StageInputDecision decision = decideInputEvent(event);
    carryOutInputDecision(decision);
    tellDrag(event, decision.answer);
    return decision.answer;
}

namespace {

std::optional<StageDrag::Phase> dragPhaseOf(StageEventType type) {
    switch (type) {
        case StageEventType::leftMouseDown: return StageDrag::Phase::pressed;
        case StageEventType::leftMouseDragged: return StageDrag::Phase::moved;
        case StageEventType::leftMouseUp: return StageDrag::Phase::released;
        default: return std::nullopt;
    }
}

}  // namespace

void LiveStageController::tellDrag(const StageInputEvent& event, const StageInputAnswer& answer) {
    // Only a button that reaches an application makes a drag worth telling:
    // a hand pan or a press on the letter-box moves no control.
    if (!dragObserver_ || !answer.post) return;
    const std::optional<StageDrag::Phase> phase = dragPhaseOf(event.type);
    if (!phase) return;
    const StageDrag drag{*phase, answer.post->event.location, answer.post->pid};
    deps_.mainQueue->async([this, alive = alive_, drag] {
        if (!alive.expired() && dragObserver_) dragObserver_(drag);
    });
}

// ---- Deciding -------------------------------------------------------------------

StageInputDecision LiveStageController::decideInputEvent(const StageInputEvent& event) {
    const InputStateCopy copy = copyInputState();
    StageInputDecision decision = inputDecider_.decide(copy.stage, event);
    if (decision.snapshotChange && !writeBackInputChange(*decision.snapshotChange, copy.sessionID)) {
        // The session ended or was replaced while the event was decided: the
        // decision was made for a stage that is gone, so the event goes on untouched.
        return {};
    }
    return decision;
}

LiveStageController::InputStateCopy LiveStageController::copyInputState() const {
    std::lock_guard lock(snapshotLock_);
    return {{snapshot_, activeFilter_, activeScaling_, showHalo_, showRail_}, stageSessionID_};
}

bool LiveStageController::writeBackInputChange(const StageInputDecision::SnapshotChange& change,
                                               std::uint64_t sessionID) {
    std::lock_guard lock(snapshotLock_);
    if (stageSessionID_ != sessionID) return false;
    change.applyTo(snapshot_);
    return true;
}

// ---- Carrying out ---------------------------------------------------------------

void LiveStageController::carryOutInputDecision(const StageInputDecision& d) {
    StageInputHook* hook = deps_.inputHook;
    if (d.reenableTap && hook && inputHookInstalled_) hook->reenable();
    if (d.spaceReplayPID > 0 && hook) {
        for (auto direction : {KeyDirection::down, KeyDirection::up}) {
            // A key event that cannot be made is dropped; the other still goes.
            if (auto key = hook->makeKeyboardEvent(KeyCode::space, direction)) {
                key->sourceUserData = kStageSyntheticEventMarker;
                hook->postToProcess(*key, d.spaceReplayPID);
            }
        }
    }
    if (d.publish) publish(*d.publish);
    // Zoom, exit and overlays run after the callback has returned, so a slow
    // redraw never holds up the desktop's input.
    if (d.escapeExit) {
        deps_.mainQueue->async([this, alive = alive_] {
            if (!alive.expired() && onEscapeExit_) onEscapeExit_();
        });
    }
    if (d.zoom) {
        deps_.mainQueue->async([this, alive = alive_, zoom = *d.zoom] {
            if (!alive.expired()) applyZoomAtPoint(zoom.multiplier, std::nullopt, zoom.anchorGlobal);
        });
    }
    if (d.cursorOverlay) {
        deps_.mainQueue->async([this, alive = alive_, overlay = *d.cursorOverlay] {
            if (alive.expired() || !canvasView_) return;
            canvasView_->updateCursorOverlay(overlay.pointInView,
                                             {.showHalo = overlay.showHalo, .showRail = overlay.showRail});
        });
    }
}


}  // namespace vistrel
