#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "geometry/Point.hpp"
#include "platform/AccessibleAttributes.hpp"

namespace vistrel {

// Reads the accessible element under a point of the desktop: the deepest
// element whose frame holds the point. Main thread only, except where a
// member says otherwise.
//
// Other applications answer these questions, and one of them may hang; an
// implementation must return within a fraction of a second whatever they do,
// treating an application that does not answer as having no element there.
class AccessibleElementReader {
public:
    virtual ~AccessibleElementReader() = default;

    // The attributes of the element at the top-left point. `applicationPID`,
    // when given, is the process owning the front-most window there: only its
    // elements are considered, so a window hidden behind it cannot answer.
    // Absent when there is no element at the point or the service cannot be
    // reached.
    virtual std::optional<AccessibleAttributes> attributesOfElementAt(
        Point globalPoint, std::optional<std::int32_t> applicationPID) = 0;

    // The same question without waiting for the answer, for callers that
    // must not be held up at all (a drag on the stage). Any thread; returns
    // at once. The completion runs exactly once, on the reader's own thread,
    // with what attributesOfElementAt would have returned; an application
    // that does not answer makes it absent within a fraction of a second.
    using AttributesCompletion = std::function<void(std::optional<AccessibleAttributes> attributes)>;
    virtual void readAttributesOfElementAt(Point globalPoint, std::optional<std::int32_t> applicationPID,
                                           AttributesCompletion completion) = 0;
};

}  // namespace vistrel
