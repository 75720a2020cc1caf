/*
 * A width and height pair, zero by default, compared exactly.
 */
#pragma once

namespace vistrel {

struct Size {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace vistrel
