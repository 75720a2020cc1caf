/*
 * Looks up the pressed ID with findHotKey and calls that row's function pointer, passing the
 * commands and hooks.
 */
#include "input/HotKeyDispatcher.hpp"

#include "orchestration/StageCommands.hpp"

#include "input/HotKeyTable.hpp"

namespace vistrel {

void HotKeyDispatcher::operator()(std::uint32_t hotKeyID) const {
    StageCommands& commands = hooks_.ensureCommands();
    if (const HotKeyRow* row = findHotKey(hotKeyID)) row->action(commands, hooks_);
}

}  // namespace vistrel
