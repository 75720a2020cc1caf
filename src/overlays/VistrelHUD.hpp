#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "geometry/Rect.hpp"
#include "platform/RGBAColor.hpp"
#include "platform/StageWindowLevel.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class ScheduledWork;
class ToastPanel;

// Short confirmations ("toasts"): one dark rounded bar with a line of bold
// white text and a coloured outline, at the bottom centre of the screen that
// holds the pointer, gone by itself after a while. It never takes focus or
// clicks. One process-wide instance; main thread only.
class VistrelHUD {
public:
    static constexpr RGBAColor zoomAccent = RGBAColor::accent();
    static constexpr double defaultDuration = 1.6;
    // Above the stage canvas, the corner pill and the box overlay.
    static constexpr StageWindowLevel windowLevel = StageWindowLevel::hud;
    static constexpr double height = 54.0;
    static constexpr double minimumWidth = 380.0;
    static constexpr double maximumWidth = 660.0;
    static constexpr double bottomMargin = 34.0;

    static VistrelHUD& shared();
    // Drops the process-wide instance (its panel and pending hide) so the next
    // shared() builds a fresh one. Tests only. The toast setting reader is kept.
    static void resetSharedForTesting();

    // How ordinary toasts learn whether the user wants them. The settings store
    // installs a reader of its toast setting; until then ordinary toasts are off.
    // Process-wide and independent of resetSharedForTesting.
    static void setToastSettingReader(std::function<bool()> reader);

    // 9.5 points per character the reader sees (not measured text: the label
    // truncates what does not fit) plus 80, kept within 380...660.
    static double toastWidth(std::string_view text);
    // The panel's bottom-left frame on a screen's visible frame, and the label's
    // frame inside it.
    static Rect panelFrame(const Rect& visibleFrame, double width);
    static Rect labelFrame(double width);

    VistrelHUD();
    ~VistrelHUD();
    VistrelHUD(const VistrelHUD&) = delete;
    VistrelHUD& operator=(const VistrelHUD&) = delete;

    // Shows `text` for `duration` seconds, replacing any toast on screen and
    // restarting the timer. Unless forced, nothing at all happens while the
    // toast setting is off (a toast already up expires on its own timer).
    void show(std::string_view text, RGBAColor accent = zoomAccent, double duration = defaultDuration,
              bool force = false);

private:
    void ensurePanel(std::string_view text, const RGBAColor& accent);
    void placeOnPointerScreen(std::string_view text);
    void scheduleHide(double duration);

    std::unique_ptr<ToastPanel> panel_;
    std::shared_ptr<ScheduledWork> hideWork_;
    // Watched by pending hides, so a hide scheduled by a HUD that is gone does nothing.
    LifetimeToken lifetime_;
};

}  // namespace vistrel
