#pragma once

#include <string>

#include "geometry/Rect.hpp"
#include "platform/RGBAColor.hpp"
#include "platform/StageWindowLevel.hpp"

namespace vistrel {

// Everything a backend needs to build the toast panel once. Rectangles are
// bottom-left points; the label frame is relative to the content view (y up).
struct ToastPanelStyle {
    Rect contentRect;
    StageWindowLevel windowLevel = StageWindowLevel::hud;
    RGBAColor background;
    double cornerRadius = 0.0;
    double borderWidth = 0.0;
    RGBAColor borderColor;
    double fontSize = 0.0;
    bool boldFont = false;
    RGBAColor textColor;
    Rect labelFrame;
    std::string text;
};

}  // namespace vistrel
