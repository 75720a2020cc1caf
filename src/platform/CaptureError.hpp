#pragma once

#include <string>

namespace vistrel {

// Why the capture service refused or ended something, in words fit for a log line.
struct CaptureError {
    std::string description;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;
};

}  // namespace vistrel
