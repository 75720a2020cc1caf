#pragma once

namespace vistrel {

// What an item of the tray menu does when chosen.
enum class TrayMenuAction {
    toggleFull,
    boxZoom,
    toggleWidth,
    toggleChrome,
    cycleFilter,
    speakCursor,
    togglePelkoMode,
    openStudio,
    quit,
};

}  // namespace vistrel
