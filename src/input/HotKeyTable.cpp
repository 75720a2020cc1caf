#include "input/HotKeyTable.hpp"

#include <algorithm>

#include "input/ControlHooks.hpp"
#include "model/VistrelStore.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/GlobalHotKeyService.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel {

namespace {

using namespace HotKeyModifiers;

void latchFitScreen(VistrelStore& store, const ControlHooks&) { store.toggleStage(ZoomFitMode::fitScreen, false); }
void latchWidth(VistrelStore& store, const ControlHooks&) { store.toggleStage(ZoomFitMode::fitHorizontalWidth, false); }
void zoomIn(VistrelStore& store, const ControlHooks&) { store.stepZoom(1.25); }
void zoomOut(VistrelStore& store, const ControlHooks&) { store.stepZoom(0.8); }
void zoomReset(VistrelStore& store, const ControlHooks&) { store.setZoomFactor(1.0); }
void cycleFilter(VistrelStore& store, const ControlHooks&) { store.cycleVisionFilter(); }

void speakUnderCursor(VistrelStore& store, const ControlHooks& hooks) {
    if (hooks.speakUnderCursor) hooks.speakUnderCursor(store.stageController(), store.stageActive());
}

void speakTargetWindow(VistrelStore& store, const ControlHooks& hooks) {
    if (hooks.speakTargetWindow) hooks.speakTargetWindow(store.stageController(), store.stageActive());
}

// The rail follows the halo whatever it was before, and the toast is forced:
// a shortcut pressed with toasts off would otherwise give no sign at all.
void toggleHaloAndRail(VistrelStore& store, const ControlHooks&) {
    const bool on = !store.cursorHaloEnabled();
    store.setCursorHaloEnabled(on);
    store.setReadingRailEnabled(on);
    VistrelHUD::shared().show(on ? "Cursor Halo & Reading Rail ON" : "Cursor Halo & Reading Rail OFF",
                              RGBAColor::calibrated(0.2, 0.9, 0.72, 1.0), 1.6, true);
}

// F3 always forces the optical engine; the grave-key forms leave the choice to the engine mode.
void f3Latch(VistrelStore& store, const ControlHooks&) { store.toggleStage(ZoomFitMode::fitScreen, true); }
void f3Width(VistrelStore& store, const ControlHooks&) { store.toggleStage(ZoomFitMode::fitHorizontalWidth, true); }
void f3Box(VistrelStore& store, const ControlHooks&) { store.beginBoxZoomSelection(); }

const std::array<HotKeyRow, 13> kHotKeys{{
    {1, KeyCode::grave, control, latchFitScreen},
    {2, KeyCode::grave, option, latchFitScreen},
    {3, KeyCode::grave, control | shift, latchWidth},
    {4, KeyCode::equal, control, zoomIn},
    {5, KeyCode::minus, control, zoomOut},
    {6, KeyCode::zero, control, zoomReset},
    {7, KeyCode::i, control | shift, cycleFilter},
    {8, KeyCode::s, control | shift, speakUnderCursor},
    {9, KeyCode::s, control | option, speakTargetWindow},
    {10, KeyCode::c, control | shift, toggleHaloAndRail},
    {kHotKeyF3, KeyCode::f3, 0, f3Latch},
    {kHotKeyShiftF3, KeyCode::f3, shift, f3Width},
    {kHotKeyOptF3, KeyCode::f3, option, f3Box},
}};

}  // namespace

const std::array<HotKeyRow, 13>& hotKeyTable() { return kHotKeys; }

const HotKeyRow* findHotKey(std::uint32_t id) {
    auto it = std::find_if(kHotKeys.begin(), kHotKeys.end(), [&](const HotKeyRow& row) { return row.id == id; });
    return it == kHotKeys.end() ? nullptr : &*it;
}

}  // namespace vistrel
