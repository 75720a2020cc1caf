#pragma once

#include <cstdint>

#include "geometry/Point.hpp"

namespace vistrel {

// What the box selection panel's view receives. Locations are view coordinates
// (origin bottom-left of the view, y up): a backend whose widgets have a
// top-left origin flips y with the view height. Key codes are Vistrel's key
// codes (Escape 53). Main thread only.
class BoxSelectionInput {
public:
    enum class KeyHandling { handled, passOn };

    virtual ~BoxSelectionInput() = default;

    virtual void mouseDown(Point viewPoint) = 0;
    virtual void mouseDragged(Point viewPoint) = 0;
    virtual void mouseUp(Point viewPoint) = 0;
    // passOn: the backend gives the key its default handling.
    virtual KeyHandling keyDown(std::uint16_t keyCode) = 0;
};

}  // namespace vistrel
