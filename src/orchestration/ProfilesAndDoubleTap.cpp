// Preset profiles, the filter cycle, pushing visual settings to the stage,
// and a double tap of Control as a latch.
#include <algorithm>

#include "model/VistrelStore.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/RGBAColor.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {

namespace {

constexpr double kDoubleTapWindowSeconds = 0.34;
constexpr std::uint64_t kModifierMask = 0x1E0000;       // Shift, Control, Option, Command
constexpr std::uint64_t kOtherModifierMask = 0x1A0000;  // Shift, Option, Command
constexpr float kSpeechRate = 0.52f;

}  // namespace

void VistrelStore::applyProfile(ZoomProfile profile) {
    if (profile == ZoomProfile::lowVision) {
        setLowVisionProfile(true);
        setEngineMode(ZoomEngineMode::opticalStage);
        setPanMode(ZoomPanMode::cursorFollow);
        setFilterMode(VisionFilterMode::yellowOnBlack);
        setDoubleTapCtrlEnabled(true);
        setSpokenCuesEnabled(true);
        setCursorHaloEnabled(true);
        setReadingRailEnabled(true);
        setExtraZoom(std::max(1.5, extraZoom_));
        setStatusLine("Pelko / Low-Vision Comfort Mode active");
        VistrelHUD::shared().show("Low-Vision Comfort Mode enabled (Double-Tap Control to Zoom)",
                                  RGBAColor::systemYellow(), 2.8, true);
        VisionSpeechReader::shared().speakText(
            "Low vision comfort mode enabled. Double tap Control to zoom any window full screen.", kSpeechRate);
        return;
    }
    setLowVisionProfile(false);
    setEngineMode(ZoomEngineMode::opticalStage);
    setPanMode(ZoomPanMode::locked);
    setFilterMode(VisionFilterMode::normal);
    setSpokenCuesEnabled(false);
    setCursorHaloEnabled(false);
    setReadingRailEnabled(false);
    setExtraZoom(1.0);
    setStatusLine("Studio / DAW Mode active");
    VistrelHUD::shared().show("Studio / DAW Mode active (F3 Zoom \u00B7 Alt+F3 Box-Zoom)",
                              RGBAColor::calibrated(0.2, 0.9, 0.72, 1.0), 1.6, true);
}

void VistrelStore::cycleVisionFilter() {
    setFilterMode(nextFilterInCycle(filterMode_));
    const std::string filterLabel(label(filterMode_));
    const std::string text = "Filter: " + filterLabel;
    setStatusLine(text);
    VistrelHUD::shared().show(text, RGBAColor::systemYellow(), 1.6, true);
    if (spokenCuesEnabled_) VisionSpeechReader::shared().speakText("Filter " + filterLabel, kSpeechRate);
}

void VistrelStore::syncOverlayPrefs() {
    if (stage_) stage_->setVisualPrefs(visualPrefs());
}

void VistrelStore::handleModifierEvent(std::uint64_t flags) {
    if (!doubleTapCtrlEnabled_) return;
    const bool controlOnly = (flags & kModifierMask) == EventFlags::control;
    if (controlOnly && !doubleTapWasCtrlDown_) {
        const double t = now();
        const double gap = t - lastCtrlTapDate_;
        if (gap < kDoubleTapWindowSeconds && lastKeyAfterCtrlDate_ < lastCtrlTapDate_) {
            // Forget this pair, so a third press only arms a new one.
            lastCtrlTapDate_ = kDistantPast;
            doubleTapWasCtrlDown_ = controlOnly;
            toggleStage(fitMode_, false);
            return;
        } else {
            lastCtrlTapDate_ = t;
        }
    } else if ((flags & kOtherModifierMask) != 0) {
        lastKeyAfterCtrlDate_ = now();
    }
    doubleTapWasCtrlDown_ = controlOnly;
}

void VistrelStore::noteKeyDown() { lastKeyAfterCtrlDate_ = now(); }

}  // namespace vistrel
