#pragma once

#include <QIcon>

namespace vistrel {

// The tray item's picture: the bundled viewfinder drawing, or, where that
// cannot be drawn (no SVG support in the Qt installation), a "~" so the
// item can still be found and clicked.
class TrayIconArt {
public:
    static QIcon viewfinderOrFallback();
    static QIcon tildeFallback();
};

}  // namespace vistrel
