#pragma once

namespace vistrel {

// A calibrated RGB colour with alpha, each component 0...1.
struct OverlayColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;

    friend bool operator==(const OverlayColor&, const OverlayColor&) = default;
};

}  // namespace vistrel
