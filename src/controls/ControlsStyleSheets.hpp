#pragma once

#include <QString>

namespace vistrel::controls {

// The style sheets that dress the window's standard widgets in its own
// colours, each with the accent focus ring, so that no white system widget
// sits in the dark window and the keyboard's place is always seen.
struct ControlsStyleSheets {
    static QString popUp();
    static QString segment();
    static QString checkBox();
    static QString slider();
};

}  // namespace vistrel::controls
