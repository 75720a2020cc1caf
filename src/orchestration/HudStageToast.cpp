/*
 * Turns a stage toast into a call on the shared HUD, mapping the accent to a colour and the force
 * enum to a bool that is true only for always.
 */
#include "orchestration/HudStageToast.hpp"

#include "overlays/VistrelHUD.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

namespace {

RGBAColor colourOf(ToastAccent accent) {
    switch (accent) {
        case ToastAccent::zoomFeedback:
            return VistrelHUD::zoomAccent;
        case ToastAccent::systemYellow:
            return RGBAColor::systemYellow();
        case ToastAccent::systemOrange:
            return RGBAColor::systemOrange();
    }
    // A value outside the enumerators gets the zoom colour.
    return VistrelHUD::zoomAccent;
}

}  // namespace

void HudStageToast::show(const std::string& text, ToastAccent accent, double duration, ToastForce force) {
    VistrelHUD::shared().show(text, colourOf(accent), duration, force == ToastForce::always);
}

}  // namespace vistrel
