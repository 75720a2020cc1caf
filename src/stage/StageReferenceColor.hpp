#pragma once

namespace vistrel {

// One colour as the stage program sees it: normalised 32-bit floats, red
// first, whatever byte order the image it came from had.
struct StageReferenceColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    friend bool operator==(const StageReferenceColor&, const StageReferenceColor&) = default;
};

}  // namespace vistrel
