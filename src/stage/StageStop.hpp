#pragma once

namespace vistrel {

// Whether stopping a stage refreshes the idle halo/rail beacon afterwards: a
// stop the user asked for does, a stop that makes room for a new session
// does not.
enum class StageStop { silent, updateBeacon };

}  // namespace vistrel
