#include "input/HotKeyDispatcher.hpp"

#include "input/HotKeyTable.hpp"

namespace vistrel {

void HotKeyDispatcher::operator()(std::uint32_t hotKeyID) const {
    VistrelStore& store = hooks_.ensureStore();
    if (const HotKeyRow* row = findHotKey(hotKeyID)) row->action(store, hooks_);
}

}  // namespace vistrel
