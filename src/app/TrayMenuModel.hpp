#pragma once

#include <string>
#include <vector>

#include "app/TrayMenuItem.hpp"
#include "model/VisionFilterMode.hpp"

namespace vistrel {

class VistrelStore;

// The tray menu, computed afresh from the store on every click so that its
// titles and check marks never lag behind the state they describe.
class TrayMenuModel {
public:
    static std::vector<TrayMenuItem> build(const VistrelStore& store);
    // "Vision Filter: <label> (Ctrl+Shift+I)".
    static std::string filterTitle(VisionFilterMode mode);
};

}  // namespace vistrel
