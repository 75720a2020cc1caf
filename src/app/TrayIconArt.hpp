#pragma once

#include <QIcon>

namespace vistrel {

// Vistrel's pictures for the tray and its windows.
//
// Installed, the application icon comes from the icon theme by its name,
// "vistrel": the tray then hands the desktop the name (a StatusNotifier host
// draws it at its own size, or a theme's own version of it), and the
// window's icon matches the menu's. Run from a build tree, where no theme
// holds it, the bundled viewfinder drawing stands in; where even that cannot
// be drawn (no SVG support in the Qt installation), a "~" keeps the item
// findable and clickable.
class TrayIconArt {
public:
    static constexpr const char* themeIconName = "vistrel";

    static QIcon applicationIcon();
    static QIcon viewfinderOrFallback();
    static QIcon tildeFallback();
};

}  // namespace vistrel
