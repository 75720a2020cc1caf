#pragma once

#include "model/TrackingMode.hpp"
#include "stage/TrackingArbiter.hpp"

namespace vistrel {

// How the view follows the keyboard, as the settings and the desktop say.
struct TrackingPrefs {
    TrackingSwitches switches;
    TrackingMode mode = TrackingMode::push;
    bool reduceMotion = false;  // the desktop asks for no animation: the view jumps
};

}  // namespace vistrel
