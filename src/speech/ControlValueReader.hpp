#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "geometry/Point.hpp"

namespace vistrel {

// Reads the value a control shows at a point of the desktop.
class ControlValueReader {
public:
    using Completion = std::function<void(std::optional<std::string> value)>;

    virtual ~ControlValueReader() = default;

    // Main thread; returns at once, before anything is read. `pointGlobal`
    // is where the application sees the pointer (top-left points) and `pid`
    // the process that owns the control there, 0 when unknown. The
    // completion runs exactly once, on the main queue, with the value as it
    // is spoken, or none when nothing could be read.
    virtual void readValueAt(Point pointGlobal, std::int32_t pid, Completion completion) = 0;
};

}  // namespace vistrel
