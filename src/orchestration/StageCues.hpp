#pragma once

#include <string>

#include "platform/RGBAColor.hpp"

namespace vistrel {

// How the commands tell the user what just happened: a toast and a spoken
// line. Whether a cue is wanted at all (the toast and spoken-cue settings) is
// decided before these are called, except that a toast not forced still
// follows the toast setting. Main thread only.
class StageCues {
public:
    virtual ~StageCues() = default;

    virtual void toast(const std::string& text, RGBAColor accent, double seconds, bool force) = 0;
    virtual void speak(const std::string& text, float rate) = 0;
};

}  // namespace vistrel
