#pragma once

#include <string>

#include "geometry/Rect.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

// Everything a canvas shows besides the magnified frame, as data: the backend
// draws it above the frame, back to front in member order. Geometry is in the
// canvas view's bottom-left coordinates (origin bottom-left, y up, points); parts
// outside the view are clipped.
struct StageOverlays {
    struct Border {
        bool hidden = false;
        Rect path;  // the stroked rectangle
        RGBAColor stroke{0.16, 0.88, 0.74, 0.78};
        double lineWidth = 3.0;
        friend bool operator==(const Border&, const Border&) = default;
    };
    struct Rail {
        bool hidden = true;
        Rect frame;
        RGBAColor background{0.98, 0.84, 0.18, 0.16};
        RGBAColor border{0.98, 0.84, 0.18, 0.75};
        double borderWidth = 1.5;
        friend bool operator==(const Rail&, const Rail&) = default;
    };
    struct Halo {
        bool hidden = true;
        Rect circleBounds;  // the circle is inscribed in it
        RGBAColor fill{0.98, 0.84, 0.18, 0.10};
        RGBAColor stroke{0.98, 0.84, 0.18, 0.95};
        double lineWidth = 4.0;
        friend bool operator==(const Halo&, const Halo&) = default;
    };
    struct Caption {
        bool hidden = true;
        Rect bannerFrame;
        Rect textFrame;  // relative to the banner's origin
        std::string text;
        RGBAColor background{0.04, 0.06, 0.10, 0.92};
        RGBAColor border = RGBAColor::accent(0.85);
        double borderWidth = 2.0;
        double cornerRadius = 12.0;
        RGBAColor textColor{0.98, 0.92, 0.35, 1.0};
        double fontSize = 20.0;  // centred, wrapping
        double textContentsScale = 2.0;
        friend bool operator==(const Caption&, const Caption&) = default;
    };

    // The view's own background below the frame; a beacon canvas clears it.
    RGBAColor rootBackground{0.03, 0.04, 0.07, 1.0};
    // A beacon canvas shows overlays only.
    bool frameHidden = false;
    Border border;
    Rail rail;
    Halo halo;
    Caption caption;

    friend bool operator==(const StageOverlays&, const StageOverlays&) = default;
};

}  // namespace vistrel
