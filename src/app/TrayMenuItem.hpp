#pragma once

#include <optional>
#include <string>

#include "app/TrayMenuAction.hpp"

namespace vistrel {

// One row of the tray menu as data: the toolkit only draws it.
struct TrayMenuItem {
    enum class Kind { action, separator };
    // Only the chrome item has a state; the others show no check box at all.
    enum class Check { notCheckable, unchecked, checked };

    Kind kind = Kind::action;
    std::string title;
    // The key shown beside the title, pressed together with Ctrl.
    std::optional<char> keyEquivalent;
    Check check = Check::notCheckable;
    TrayMenuAction action = TrayMenuAction::toggleFull;

    static TrayMenuItem separator() {
        TrayMenuItem item;
        item.kind = Kind::separator;
        return item;
    }

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

}  // namespace vistrel
