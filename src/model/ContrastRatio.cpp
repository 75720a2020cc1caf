/*
 * Turns two colours into one contrast ratio: channels go back to linear light, are weighted and
 * summed into a luminance, and the two luminances are divided.
 */
#include "model/ContrastRatio.hpp"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

// An sRGB channel back to linear light, by the standard's two-piece curve.
double linearChannel(double encoded) {
    const double c = std::clamp(encoded, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double ContrastRatio::relativeLuminance(Colour colour) {
    return 0.2126 * linearChannel(colour.red) + 0.7152 * linearChannel(colour.green) +
           0.0722 * linearChannel(colour.blue);
}

double ContrastRatio::between(Colour first, Colour second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The added 0.05 also keeps the divisor above zero when the darker colour is black: white on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ContrastRatio::Colour ContrastRatio::fromBytes(int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0};
}

}  // namespace vistrel
