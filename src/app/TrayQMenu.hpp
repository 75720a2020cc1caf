#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/TrayMenuItem.hpp"

class QMenu;
class QObject;

namespace vistrel {

// The tray's Qt menu for the model's items. Titles show as written: an "&"
// is a character, never a mnemonic marker. A chosen item calls `perform`
// on the receiver's thread after the menu has closed.
std::unique_ptr<QMenu> makeTrayQMenu(const std::vector<TrayMenuItem>& items, QObject* receiver,
                                     std::function<void(TrayMenuAction)> perform);

}  // namespace vistrel
