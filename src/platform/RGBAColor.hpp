#pragma once

namespace vistrel {

// A colour as the overlays describe it: calibrated RGB components and alpha,
// each 0...1. A few colours are the desktop's own named colours rather than
// fixed values; they carry that name so a backend can take the toolkit's
// current shade, and the components hold the shade to use when it has none.
struct RGBAColor {
    enum class Named { none, systemYellow, systemOrange };

    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    Named named = Named::none;

    static constexpr RGBAColor calibrated(double r, double g, double b, double a = 1.0) {
        return RGBAColor{r, g, b, a, Named::none};
    }
    // The desktop's yellow accent (filters and speech notices).
    static constexpr RGBAColor systemYellow() { return RGBAColor{1.0, 0.8, 0.0, 1.0, Named::systemYellow}; }
    // The desktop's orange accent (permissions the user must grant).
    static constexpr RGBAColor systemOrange() { return RGBAColor{1.0, 0.58, 0.0, 1.0, Named::systemOrange}; }
    // Vistrel's own accent: zoom feedback, the stage's border, the controls' header.
    static constexpr RGBAColor accent(double alpha = 1.0) { return calibrated(0.2, 0.9, 0.72, alpha); }
    static constexpr RGBAColor white() { return calibrated(1.0, 1.0, 1.0, 1.0); }
    static constexpr RGBAColor clear() { return calibrated(0.0, 0.0, 0.0, 0.0); }

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

}  // namespace vistrel
