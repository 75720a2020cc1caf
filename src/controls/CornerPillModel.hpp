#pragma once

#include <array>
#include <string>
#include <string_view>

#include "geometry/Size.hpp"
#include "platform/RGBAColor.hpp"
#include "platform/StageWindowLevel.hpp"

namespace vistrel {

class StageCommands;

// What the corner pill on the stage shows and what its buttons do, without
// the window: the product mark, the live zoom read-out and five one-click
// controls whose tooltips name the equivalent hot keys. A view builds itself
// from these rows and re-reads badgeText() whenever the store changes.
// Main thread only.
class CornerPillModel {
public:
    enum class Action { zoomOut, zoomIn, boxZoom, exitStage, hideChrome };
    // How a button is drawn: a small text pill, the accent-filled exit
    // button, or the crossed-eye symbol.
    enum class Look { pillButton, exitButton, hideSymbol };

    struct Button {
        Action action;
        std::string_view label;  // empty for the symbol button
        std::string_view tooltip;
        Look look;
    };

    static constexpr Size size{312.0, 34.0};
    static constexpr StageWindowLevel windowLevel = StageWindowLevel::cornerPill;
    static constexpr std::string_view markText = "Vistrel";
    static constexpr double zoomOutMultiplier = 0.8;
    static constexpr double zoomInMultiplier = 1.25;

    // The look, as the desktop should draw it.
    static constexpr RGBAColor background = RGBAColor::calibrated(0.04, 0.06, 0.11, 0.9);
    static constexpr RGBAColor outline = RGBAColor::calibrated(0.2, 0.9, 0.74, 0.75);
    static constexpr double outlineWidth = 1.2;
    static constexpr double cornerRadius = 10.0;
    static constexpr RGBAColor markColor = RGBAColor::calibrated(0.2, 0.92, 0.76);
    static constexpr RGBAColor badgeColor = RGBAColor::calibrated(0.6, 0.95, 0.88);
    static constexpr double badgeMinimumWidth = 36.0;
    // The widest read-out there is: a box zoom at the largest scale.
    static constexpr std::string_view longestBadgeText = "Box 12.0x";
    // The viewfinder mark and the crossed eye of the hide button.
    static constexpr double markSymbolSize = 12.0;
    static constexpr double hideSymbolSize = 10.0;
    static constexpr RGBAColor dividerColor = RGBAColor::calibrated(1.0, 1.0, 1.0, 0.18);
    static constexpr double dividerHeight = 14.0;
    static constexpr RGBAColor pillButtonFill = RGBAColor::calibrated(1.0, 1.0, 1.0, 0.12);
    static constexpr RGBAColor exitButtonFill = RGBAColor::calibrated(0.2, 0.9, 0.74);
    static constexpr RGBAColor hideSymbolColor = RGBAColor::calibrated(1.0, 1.0, 1.0, 0.65);

    // Left to right.
    static const std::array<Button, 5>& buttons();

    explicit CornerPillModel(StageCommands& commands);

    // The live zoom read-out ("2.5x", "Box 4.0x").
    std::string badgeText() const;
    // Runs the button's store operation. Exit tears the stage down, which also
    // removes the pill; hiding the chrome turns the persisted setting off, so
    // later stages come up without border and pill too.
    void press(Action action) const;

private:
    StageCommands* commands_ = nullptr;
};

}  // namespace vistrel
