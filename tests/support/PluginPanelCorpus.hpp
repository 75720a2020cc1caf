#pragma once

#include <string>
#include <vector>

#include "platform/PixelBuffer.hpp"

namespace vistrel::testing {

// Plug-in-like panels drawn with cairo and pango, as a corpus for text
// recognition: labels, values with units, buttons, knobs, meters, icons and
// a title bar with its close, minimise and maximise glyphs. Each panel comes
// with the words a person would read on it, in reading order.
class PluginPanelCorpus {
public:
    struct Panel {
        std::string name;  // the layout and the scale, e.g. "filter@2x"
        PixelBuffer image;  // BGRA, opaque
        std::vector<std::string> words;
    };

    // Every layout at one and at two pixels per point.
    static std::vector<Panel> render();
};

}  // namespace vistrel::testing
