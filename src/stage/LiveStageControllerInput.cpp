// The input decisions of LiveStageController: what the stage does with each
// intercepted event, and carrying those decisions out.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/DesktopAccessibility.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/StageInputHook.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"
#include "stage/StageViewport.hpp"

namespace vistrel {

namespace {

constexpr double kArrowStep = 48.0;
constexpr double kShiftArrowStep = 140.0;
constexpr double kArrowPanSlack = 1.0;
constexpr double kHitSlop = 4.0;
constexpr double kWheelLinePoints = 14.0;
constexpr double kMinZoomDelta = 0.01;
constexpr double kZoomPerPoint = 0.012;
constexpr double kMaxZoomExponent = 0.35;
constexpr double kMinPanScale = 0.5;

bool held(const StageInputEvent& e, std::uint64_t bits) { return (e.flags & bits) != 0; }

StageInputDecision passing() { return {}; }

StageInputDecision consuming() {
    StageInputDecision d;
    d.verdict = InputVerdict::consume;
    return d;
}

Rect grown(const Rect& r, double by) { return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by}; }

bool isEmpty(const Rect& r) { return r.width() <= 0.0 || r.height() <= 0.0; }

bool is(const StageInputEvent& e, StageEventType type) { return e.type == type; }

}  // namespace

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

InputVerdict LiveStageController::onInputEvent(const StageInputEvent& event) {
    const StageInputDecision decision = decideInputEvent(event);
    carryOutInputDecision(decision);
    return decision.verdict;
}

void LiveStageController::carryOutInputDecision(const StageInputDecision& d) {
    StageInputHook* hook = deps_.inputHook;
    if (d.reenableTap && hook && inputHookInstalled_) hook->reenable();
    if (d.post && hook) hook->postToProcess(d.post->event, d.post->pid);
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

// ---- Decisions ------------------------------------------------------------------

StageInputDecision LiveStageController::decideInputEvent(const StageInputEvent& event) {
    if (is(event, StageEventType::tapDisabledByTimeout) || is(event, StageEventType::tapDisabledByUserInput)) {
        StageInputDecision d;
        d.reenableTap = true;
        return d;
    }
    if (event.isMarked()) return passing();
    if (deps_.isBoxSelectionActive && deps_.isBoxSelectionActive()) return passing();

    StageTransformSnapshot copy;
    bool showHalo = false;
    bool showRail = false;
    {
        std::lock_guard lock(snapshotLock_);
        copy = snapshot_;
        showHalo = showHalo_;
        showRail = showRail_;
    }
    if (!copy.active) return passing();
    if (is(event, StageEventType::keyDown) || is(event, StageEventType::keyUp)) return decideKey(event, copy);
    return decidePointer(event, copy, showHalo, showRail);
}

StageInputDecision LiveStageController::decideKey(const StageInputEvent& e, const StageTransformSnapshot& copy) {
    const bool down = is(e, StageEventType::keyDown);
    const std::uint16_t key = e.keyCode;

    if (!held(e, EventFlags::control | EventFlags::command)) {
        if (key == KeyCode::escape && down && copy.escapeExitsStage) {
            auto d = consuming();
            d.escapeExit = true;
            return d;
        }
        if (key == KeyCode::space && !held(e, EventFlags::option | EventFlags::shift)) {
            if (down) {
                if (e.autorepeat) return consuming();
                std::lock_guard lock(snapshotLock_);
                snapshot_.spaceHeld = true;
                snapshot_.spaceUsedForPan = false;
                return consuming();
            }
            std::int32_t pid = 0;
            bool usedForPan = false;
            {
                std::lock_guard lock(snapshotLock_);
                pid = snapshot_.targetPID;
                snapshot_.isSpacePanning = false;
                snapshot_.spaceHeld = false;
                usedForPan = std::exchange(snapshot_.spaceUsedForPan, false);
            }
            // A tap of Space still reaches the application, as a press and
            // release on key up; Space held for a drag does not.
            auto d = consuming();
            if (pid >= 1 && !usedForPan) d.spaceReplayPID = pid;
            return d;
        }
        if (!down) return passing();
        return decideArrowPan(e, copy);
    }
    if (!down) return passing();
    if (key == KeyCode::escape && copy.escapeExitsStage) {
        auto d = consuming();
        d.escapeExit = true;
        return d;
    }
    if (held(e, EventFlags::option)) return decideArrowPan(e, copy);
    return passing();
}

StageInputDecision LiveStageController::decideArrowPan(const StageInputEvent& e, const StageTransformSnapshot& copy) {
    if (StageViewport::coversCapture(copy, kArrowPanSlack)) return passing();
    if (copy.panMode != ZoomPanMode::locked && !held(e, EventFlags::option)) return passing();
    double step = held(e, EventFlags::shift) ? kShiftArrowStep : kArrowStep;
    if (copy.effectiveScale >= 1.0) step /= copy.effectiveScale;

    double dx = 0.0;
    double dy = 0.0;
    switch (e.keyCode) {
        case KeyCode::leftArrow: dx = -step; break;
        case KeyCode::rightArrow: dx = step; break;
        case KeyCode::upArrow: dy = -step; break;
        case KeyCode::downArrow: dy = step; break;
        default: return passing();
    }
    auto d = consuming();
    std::lock_guard lock(snapshotLock_);
    d.publish = panViewportLocked(dx, dy);
    return d;
}

StageInputDecision LiveStageController::decidePointer(const StageInputEvent& e, const StageTransformSnapshot& copy,
                                                    bool showHalo, bool showRail) {
    const Point loc = e.location;
    if (!copy.screenGlobalRect.contains(loc)) return passing();

    if (!copy.isDraggingMouse && !copy.isSpacePanning) {
        // The pill and the companion's windows lie above the stage and take
        // their own clicks.
        if (!isEmpty(copy.pillGlobalRect) && grown(copy.pillGlobalRect, kHitSlop).contains(loc)) return passing();
        if (deps_.visibleAmbientGlobalRects) {
            const auto rects = deps_.visibleAmbientGlobalRects();
            if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(loc); })) {
                return passing();
            }
        }
    }

    if (is(e, StageEventType::scrollWheel) &&
        held(e, EventFlags::control | EventFlags::option | EventFlags::command)) {
        const double delta = e.scrollIsContinuous ? e.scrollPointDelta
                                                  : static_cast<double>(e.scrollDeltaLines) * kWheelLinePoints;
        auto d = consuming();
        if (std::abs(delta) <= kMinZoomDelta) return d;
        const double exponent = std::clamp(delta * kZoomPerPoint, -kMaxZoomExponent, kMaxZoomExponent);
        d.zoom = StageInputDecision::Zoom{std::exp(exponent), loc};
        return d;
    }

    if (auto pan = decideHandPan(e, copy)) return *pan;

    const Point src = StageTransform::mapScreenPointToSource(copy, loc, SourcePointClamp::none);
    const bool inside = grown(copy.destinationRect, kHitSlop).contains(loc);

    if (is(e, StageEventType::mouseMoved)) {
        StageInputDecision d;  // the incoming move passes: the system cursor keeps moving
        if (copy.panMode != ZoomPanMode::locked) {
            std::lock_guard lock(snapshotLock_);
            d.publish = applyMousePanLocked(loc);
        }
        if (showHalo || showRail) {
            const Rect& screen = copy.screenGlobalRect;
            d.cursorOverlay = StageInputDecision::CursorOverlay{
                {loc.x - screen.minX(), screen.height() - (loc.y - screen.minY())}, showHalo, showRail};
        }
        if (inside && copy.targetPID > 0) {
            StageInputEvent moved = e;
            moved.location = src;
            moved.sourceUserData = kStageSyntheticEventMarker;
            d.post = StageInputDecision::Post{moved, copy.targetPID};
        }
        return d;
    }
    return decideClickThrough(e, copy, src, inside);
}

std::optional<StageInputDecision> LiveStageController::decideHandPan(const StageInputEvent& e,
                                                                   const StageTransformSnapshot& copy) {
    const bool panModifier = copy.spaceHeld || copy.isSpacePanning || held(e, EventFlags::option);
    const bool begin = (is(e, StageEventType::leftMouseDown) && panModifier) || is(e, StageEventType::otherMouseDown);
    const bool move =
        (is(e, StageEventType::leftMouseDragged) && panModifier) || is(e, StageEventType::otherMouseDragged);
    const bool end = (is(e, StageEventType::leftMouseUp) || is(e, StageEventType::otherMouseUp)) && copy.isSpacePanning;
    if (!begin && !move && !end) return std::nullopt;

    auto d = consuming();
    std::lock_guard lock(snapshotLock_);
    StageTransformSnapshot& s = snapshot_;
    if (end) {
        s.isSpacePanning = false;
        return d;
    }
    if (begin || !s.isSpacePanning) {
        s.isSpacePanning = true;
        if (s.spaceHeld) s.spaceUsedForPan = true;
        s.lastPanScreenPt = e.location;
        return d;
    }
    // The content follows the hand: the view moves against the pointer.
    const double scale = std::max(s.effectiveScale, kMinPanScale);
    const double dx = -(e.location.x - s.lastPanScreenPt.x) / scale;
    const double dy = -(e.location.y - s.lastPanScreenPt.y) / scale;
    s.lastPanScreenPt = e.location;
    if (s.spaceHeld) s.spaceUsedForPan = true;
    d.publish = panViewportLocked(dx, dy);
    return d;
}

StageInputDecision LiveStageController::decideClickThrough(const StageInputEvent& e, const StageTransformSnapshot& copy,
                                                         Point src, bool inside) {
    std::int32_t pid = copy.activeClickPID > 0 ? copy.activeClickPID : copy.targetPID;
    const bool leftDown = is(e, StageEventType::leftMouseDown);
    if (leftDown || is(e, StageEventType::rightMouseDown)) {
        pid = copy.targetPID;
        // On a whole display every click goes to whoever owns the window
        // under it, and so do the drags, ups and scrolls that follow.
        if (copy.wholeDisplayCapture && deps_.findPIDUnderGlobalPoint) {
            if (auto owner = deps_.findPIDUnderGlobalPoint(src)) pid = *owner;
        }
        std::lock_guard lock(snapshotLock_);
        if (leftDown) snapshot_.isDraggingMouse = true;
        snapshot_.activeClickPID = pid;
        snapshot_.targetPID = pid;
    }
    if (is(e, StageEventType::leftMouseUp)) {
        std::lock_guard lock(snapshotLock_);
        snapshot_.isDraggingMouse = false;
    }
    if (is(e, StageEventType::scrollWheel) && copy.wholeDisplayCapture && deps_.findPIDUnderGlobalPoint) {
        if (auto owner = deps_.findPIDUnderGlobalPoint(src)) pid = *owner;
    }

    auto d = consuming();
    if ((inside || copy.isDraggingMouse) && pid > 0) {
        StageInputEvent copyEvent = e;
        copyEvent.location = StageTransform::mapScreenPointToSource(copy, e.location, SourcePointClamp::insideCapture);
        copyEvent.sourceUserData = kStageSyntheticEventMarker;
        if (is(e, StageEventType::leftMouseDragged) || is(e, StageEventType::rightMouseDragged)) {
            // The application sees movement in its own units.
            const double scale = std::max(copy.effectiveScale, kMinPanScale);
            copyEvent.mouseDeltaX = e.mouseDeltaX / scale;
            copyEvent.mouseDeltaY = e.mouseDeltaY / scale;
        }
        d.post = StageInputDecision::Post{copyEvent, pid};
    }
    return d;
}

}  // namespace vistrel
