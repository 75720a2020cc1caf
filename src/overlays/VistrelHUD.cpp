/*
 * Keeps one toast panel and reuses it for each message. Unless the setting blocks it, show()
 * cancels the pending hide, makes the panel if there is none yet, updates its text and accent,
 * places it on the pointer's screen, brings it to the front and queues a new hide. Hiding only
 * orders the panel out, so the next toast finds it ready.
 */
#include "overlays/VistrelHUD.hpp"

#include <algorithm>
#include <string>

#include "geometry/DesktopCoords.hpp"
#include "overlays/UserPerceivedCharacters.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/ToastPanel.hpp"
#include "platform/ToastPanelFactory.hpp"

namespace vistrel {

namespace {

constexpr double kPointsPerCharacter = 9.5;
constexpr double kWidthPadding = 80.0;
constexpr double kInitialWidth = 520.0;
constexpr double kLabelInsetX = 16.0;
constexpr double kLabelY = 14.0;
constexpr double kLabelHeight = 26.0;

std::unique_ptr<VistrelHUD>& sharedSlot() {
    static std::unique_ptr<VistrelHUD> instance;
    return instance;
}

std::function<bool()>& toastSettingReader() {
    static std::function<bool()> reader = [] { return false; };
    return reader;
}

// The look a new panel starts with. show() sets text and accent again on every toast, and the
// 520-point width lasts only until placeOnPointerScreen finds a screen.
ToastPanelStyle toastStyle(std::string_view text, const RGBAColor& accent) {
    ToastPanelStyle style;
    style.contentRect = Rect{0, 0, kInitialWidth, VistrelHUD::height};
    style.windowLevel = VistrelHUD::windowLevel;
    style.background = RGBAColor::calibrated(0.05, 0.07, 0.12, 0.94);
    style.cornerRadius = 14.0;
    style.borderWidth = 2.0;
    style.borderColor = accent;
    style.fontSize = 16.0;
    style.boldFont = true;
    style.textColor = RGBAColor::white();
    style.labelFrame = VistrelHUD::labelFrame(kInitialWidth);
    style.text = std::string(text);
    return style;
}

}  // namespace

VistrelHUD& VistrelHUD::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<VistrelHUD>();
    return *slot;
}

void VistrelHUD::resetSharedForTesting() { sharedSlot().reset(); }

void VistrelHUD::setToastSettingReader(std::function<bool()> reader) {
    // An empty reader becomes one that answers no, because show() calls the stored function
    // unchecked and calling an empty std::function throws.
    toastSettingReader() = reader ? std::move(reader) : [] { return false; };
}

double VistrelHUD::toastWidth(std::string_view text) {
    // 40 characters give 380 + 80 = 460 points. Up to 31 characters end at the minimum of 380, and
    // 62 or more at the maximum of 660.
    const double raw = kPointsPerCharacter * static_cast<double>(userPerceivedCharacterCount(text)) + kWidthPadding;
    return std::clamp(raw, minimumWidth, maximumWidth);
}

Rect VistrelHUD::panelFrame(const Rect& visibleFrame, double width) {
    // The frame's origin is its bottom-left corner, so minY is the lower edge of the visible area.
    // On one from x 0 to 1440, a 460-point toast starts at 720 - 230 = 490.
    return Rect{visibleFrame.midX() - width / 2.0, visibleFrame.minY() + bottomMargin, width, height};
}

Rect VistrelHUD::labelFrame(double width) {
    return Rect{kLabelInsetX, kLabelY, width - 2.0 * kLabelInsetX, kLabelHeight};
}

VistrelHUD::VistrelHUD() = default;

VistrelHUD::~VistrelHUD() {
    if (hideWork_) hideWork_->cancel();
}

void VistrelHUD::show(std::string_view text, RGBAColor accent, double duration, bool force) {
    if (!force && !toastSettingReader()()) return;
    // A hide left over from the previous toast would cut this one short: with 1.6-second toasts
    // shown at 0 and 1 second, the second would vanish after 0.6 seconds.
    if (hideWork_) {
        hideWork_->cancel();
        hideWork_.reset();
    }
    ensurePanel(text, accent);
    if (!panel_) return;  // no panels on this desktop: nothing to show or hide
    panel_->setText(std::string(text));
    panel_->setAccent(accent);
    placeOnPointerScreen(text);
    panel_->orderFrontRegardless();
    scheduleHide(duration);
}

void VistrelHUD::ensurePanel(std::string_view text, const RGBAColor& accent) {
    // Without a factory, or when it returns null, `panel_` stays null and the next show() tries
    // again.
    if (panel_) return;
    if (ToastPanelFactory* factory = Platform::current().toastPanels) {
        panel_ = factory->makeToastPanel(toastStyle(text, accent));
    }
}

void VistrelHUD::placeOnPointerScreen(std::string_view text) {
    // screenContaining falls back to the main screen; with no screen at all
    // the panel keeps the frame of its previous toast.
    const DesktopScreens& screens = DesktopCoords::orNoScreens(Platform::current().screens);
    const auto screen = DesktopCoords::screenContaining(DesktopCoords::mouseGlobalPoint(screens), screens);
    if (!screen) return;
    const double width = toastWidth(text);
    panel_->setFrame(panelFrame(screen->visibleFrame, width), labelFrame(width));
}

void VistrelHUD::scheduleHide(double duration) {
    MainQueue* queue = Platform::current().mainQueue;
    if (!queue) return;
    const LifetimeToken::Watch alive = lifetime_.watch();
    hideWork_ = queue->asyncAfter(duration, [this, alive] {
        // The token is tested first because `panel_` is read through `this`, which dangles once
        // the HUD is destroyed.
        if (alive.expired() || !panel_) return;
        panel_->orderOut();
    });
}

}  // namespace vistrel
