/*
 * Turns the store's state at the moment of the call into the tray menu's rows, in display order.
 * Each action row starts from item, which leaves the check box and shortcut at their "none"
 * defaults, and build then sets those fields on the rows that need them. Nothing is kept between
 * calls, so a list already built does not follow later changes in the store.
 */
#include "app/TrayMenuModel.hpp"

#include "model/VistrelStore.hpp"

namespace vistrel {

namespace {

TrayMenuItem item(std::string title, TrayMenuAction action) {
    TrayMenuItem made;
    made.title = std::move(title);
    made.action = action;
    return made;
}

}  // namespace

std::string TrayMenuModel::filterTitle(VisionFilterMode mode) {
    return "Vision Filter: " + std::string(label(mode)) + " (Ctrl+Shift+I)";
}

std::vector<TrayMenuItem> TrayMenuModel::build(const VistrelStore& store) {
    TrayMenuItem chrome = item("Show Stage Border & Corner Badge", TrayMenuAction::toggleChrome);
    chrome.check = store.showStageChrome() ? TrayMenuItem::Check::checked : TrayMenuItem::Check::unchecked;

    TrayMenuItem openStudio = item("Open Vistrel Controls...", TrayMenuAction::openStudio);
    // Only the bare character is stored; makeTrayQMenu upper-cases it and adds Ctrl, so the 'q'
    // below becomes Ctrl+Q.
    openStudio.keyEquivalent = ',';
    TrayMenuItem quit = item("Quit Vistrel", TrayMenuAction::quit);
    quit.keyEquivalent = 'q';

    // Where a title depends on the state, the action stays the same.
    return {
        item(store.stageActive() ? "Exit Vistrel (F3 / Esc)" : "Latch Zoom Under Cursor (F3)",
             TrayMenuAction::toggleFull),
        item("Box-Zoom Device / Area (Alt+F3)", TrayMenuAction::boxZoom),
        item("Maximize Horizontal Width (Shift+F3)", TrayMenuAction::toggleWidth),
        TrayMenuItem::separator(),
        chrome,
        item(filterTitle(store.filterMode()), TrayMenuAction::cycleFilter),
        item("Speak Under Cursor (Ctrl+Shift+S)", TrayMenuAction::speakCursor),
        item(store.lowVisionProfile() ? "Switch to Studio / DAW Mode" : "Enable Pelko / Low-Vision Comfort Mode",
             TrayMenuAction::togglePelkoMode),
        TrayMenuItem::separator(),
        openStudio,
        quit,
    };
}

}  // namespace vistrel
