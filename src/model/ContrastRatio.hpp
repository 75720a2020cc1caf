#pragma once

namespace vistrel {

// The contrast between two opaque colours as the web's accessibility
// guidelines define it: the ratio of their relative luminances, each raised
// by 0.05, from 1 (the same colour) to 21 (black on white). The controls
// window's text aims at 7 and its state indicators at 3.
struct ContrastRatio {
    // An sRGB colour with channels from 0 to 1.
    struct Colour {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
    };

    static constexpr double textGoal = 7.0;
    static constexpr double indicatorGoal = 3.0;

    // The colour's luminance, 0 for black and 1 for white; channels outside
    // 0 to 1 count as the nearest end.
    static double relativeLuminance(Colour colour);
    // The ratio, lighter over darker, so the order of the two does not matter.
    static double between(Colour first, Colour second);
    // The same for 8-bit channels, as a screenshot holds them.
    static Colour fromBytes(int red, int green, int blue);
};

}  // namespace vistrel
