#pragma once

#include <functional>
#include <utility>

#include "app/TrayMenuAction.hpp"
#include "input/ControlHooks.hpp"

namespace vistrel {

// Carries out a chosen tray menu item: each is one call into the store
// (created on first use), the screen reader or the application. Main thread.
class TrayMenuDispatcher {
public:
    // `quit` ends the application; it runs after the stage has been exited.
    TrayMenuDispatcher(ControlHooks hooks, std::function<void()> quit)
        : hooks_(std::move(hooks)), quit_(std::move(quit)) {}

    void operator()(TrayMenuAction action) const;

private:
    ControlHooks hooks_;
    std::function<void()> quit_;
};

}  // namespace vistrel
