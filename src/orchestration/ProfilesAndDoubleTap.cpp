// Preset profiles, the filter cycle, pushing visual settings to the stage,
// and a double tap of Control as a latch.
#include <algorithm>

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/RGBAColor.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

namespace {

// The gap must be strictly shorter than this: 0.33 s between presses counts, 0.34 s does not.
constexpr double kDoubleTapWindowSeconds = 0.34;
// The two masks differ by 0x040000, the Control bit. Flag bits outside them are ignored when
// looking for Control alone.
constexpr std::uint64_t kModifierMask = 0x1E0000;       // Shift, Control, Option, Command
constexpr std::uint64_t kOtherModifierMask = 0x1A0000;  // Shift, Option, Command
constexpr float kSpeechRate = 0.52f;

}  // namespace

// Setters notify and save one by one, so subscribers see the profile arrive in steps. Studio, the
// path for any profile but lowVision, leaves the scaling mode and the double-tap switch as they
// are.
void StageCommands::applyProfile(ZoomProfile profile) {
    if (profile == ZoomProfile::lowVision) {
        store_->setLowVisionProfile(true);
        store_->setEngineMode(ZoomEngineMode::opticalStage);
        store_->setPanMode(ZoomPanMode::cursorFollow);
        store_->setFilterMode(VisionFilterMode::yellowOnBlack);
        // Strokes without the blur that tires eyes reading magnified text,
        // and without the staircase of bare pixel blocks.
        store_->setScalingMode(StageScalingMode::edges);
        store_->setDoubleTapCtrlEnabled(true);
        store_->setSpokenCuesEnabled(true);
        store_->setCursorHaloEnabled(true);
        store_->setReadingRailEnabled(true);
        store_->setFocusTrackingEnabled(true);
        store_->setCaretTrackingEnabled(true);
        store_->setAnnounceValuesEnabled(true);
        // Raises a small zoom but keeps a larger one: 1.0 becomes 1.5, while 2.0 stays 2.0. Studio
        // resets to 1.0 instead.
        store_->setExtraZoom(std::max(1.5, store_->extraZoom()));
        store_->setStatusLine("Pelko / Low-Vision Comfort Mode active");
        services_.cues->toast("Low-Vision Comfort Mode enabled (Double-Tap Control to Zoom)",
                                  RGBAColor::systemYellow(), 2.8, true);
        // Spoken without asking for the cue setting, which was switched on a few steps above.
        services_.cues->speak(
            "Low vision comfort mode enabled. Double tap Control to zoom any window full screen.", kSpeechRate);
        return;
    }
    store_->setLowVisionProfile(false);
    store_->setEngineMode(ZoomEngineMode::opticalStage);
    store_->setPanMode(ZoomPanMode::locked);
    store_->setFilterMode(VisionFilterMode::normal);
    store_->setSpokenCuesEnabled(false);
    store_->setCursorHaloEnabled(false);
    store_->setReadingRailEnabled(false);
    store_->setFocusTrackingEnabled(false);
    store_->setCaretTrackingEnabled(false);
    store_->setAnnounceValuesEnabled(false);
    store_->setExtraZoom(1.0);
    store_->setStatusLine("Studio / DAW Mode active");
    services_.cues->toast("Studio / DAW Mode active (F3 Zoom \u00B7 Alt+F3 Box-Zoom)",
                              RGBAColor::accent(), 1.6, true);
}

void StageCommands::cycleVisionFilter() {
    // Assigned first, because the label below is read back from the store and must name the new
    // filter. From grayscale this wraps to "Filter: Normal Crisp".
    store_->setFilterMode(nextFilterInCycle(store_->filterMode()));
    const std::string filterLabel(label(store_->filterMode()));
    const std::string text = "Filter: " + filterLabel;
    store_->setStatusLine(text);
    services_.cues->toast(text, RGBAColor::systemYellow(), 1.6, true);
    if (store_->spokenCuesEnabled()) services_.cues->speak("Filter " + filterLabel, kSpeechRate);
}

void StageCommands::setHaloAndRail(bool on) {
    store_->setCursorHaloEnabled(on);
    store_->setReadingRailEnabled(on);
}

void StageCommands::toggleHaloAndRail() {
    // The halo alone decides the new state for both: with the halo off and the rail on, the result
    // is both on.
    const bool on = !store_->cursorHaloEnabled();
    setHaloAndRail(on);
    services_.cues->toast(on ? "Cursor Halo & Reading Rail ON" : "Cursor Halo & Reading Rail OFF",
                          RGBAColor::accent(), 1.6, true);
}

void StageCommands::toggleCaretTracking() {
    const bool on = !store_->caretTrackingEnabled();
    store_->setCaretTrackingEnabled(on);
    const std::string text = on ? "Caret tracking ON" : "Caret tracking OFF";
    services_.cues->toast(text, RGBAColor::accent(), 1.6, true);
    if (store_->spokenCuesEnabled()) services_.cues->speak(on ? "Caret tracking on" : "Caret tracking off", kSpeechRate);
}

void StageCommands::syncOverlayPrefs() {
    if (stage_) stage_->setVisualPrefs(visualPrefs());
}

// Detects two presses of Control alone. A press at 10.0 s arms the pair, the release clears the
// down flag, and a press at 10.2 s toggles the stage, provided no other key or modifier came in
// between.
void StageCommands::handleModifierEvent(std::uint64_t flags) {
    if (!store_->doubleTapCtrlEnabled()) return;
    const bool controlOnly = (flags & kModifierMask) == EventFlags::control;
    if (controlOnly && !doubleTapWasCtrlDown_) {
        const double t = now();
        const double gap = t - lastCtrlTapDate_;
        // A key at 10.1 s after a tap at 10.0 s fails the second test, so Control shortcuts typed
        // quickly do not toggle the stage.
        if (gap < kDoubleTapWindowSeconds && lastKeyAfterCtrlDate_ < lastCtrlTapDate_) {
            // Forget this pair, so a third press only arms a new one.
            lastCtrlTapDate_ = kDistantPast;
            // The early return skips the update at the end of the method. Without this line, a
            // further event with Control still held would count as a new press.
            doubleTapWasCtrlDown_ = controlOnly;
            toggleStage(store_->fitMode(), LatchEngine::bySettings);
            return;
        } else {
            // A press that completes no pair starts a new one: after presses at 10.0 and 10.5 s,
            // one at 10.7 s toggles.
            lastCtrlTapDate_ = t;
        }
    } else if ((flags & kOtherModifierMask) != 0) {
        // Counts as a key press. Otherwise, letting go of Shift during Control+Shift would look
        // like a second tap of Control.
        lastKeyAfterCtrlDate_ = now();
    }
    doubleTapWasCtrlDown_ = controlOnly;
}

// Uses the same clock as the tap times, since handleModifierEvent compares them directly.
void StageCommands::noteKeyDown() { lastKeyAfterCtrlDate_ = now(); }

}  // namespace vistrel
