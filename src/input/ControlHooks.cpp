/*
 * The accessor is asked on each call; its result is not kept.
 */
#include "input/ControlHooks.hpp"

#include "orchestration/VistrelCore.hpp"

namespace vistrel {

StageCommands& ControlHooks::ensureCommands() const { return commands ? commands() : VistrelCore::shared().commands(); }

}  // namespace vistrel
