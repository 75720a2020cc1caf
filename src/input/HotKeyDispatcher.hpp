#pragma once

#include <cstdint>
#include <utility>

#include "input/ControlHooks.hpp"

namespace vistrel {

// Turns a hotkey ID into its action from the hotkey table. The application
// installs one as the hotkey manager's onHotKey. Main thread only.
class HotKeyDispatcher {
public:
    explicit HotKeyDispatcher(ControlHooks hooks = {}) : hooks_(std::move(hooks)) {}

    // Creates the store if nobody has yet, then runs the ID's action; IDs
    // outside 1...13 do nothing else.
    void operator()(std::uint32_t hotKeyID) const;

private:
    ControlHooks hooks_;
};

}  // namespace vistrel
