#include "input/HotKeyTable.hpp"

#include <algorithm>

#include "input/ControlHooks.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/GlobalHotKeyService.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel {

namespace {

using namespace HotKeyModifiers;

void latchFitScreen(StageCommands& commands, const ControlHooks&) {
    commands.toggleStage(ZoomFitMode::fitScreen, LatchEngine::bySettings);
}
void latchWidth(StageCommands& commands, const ControlHooks&) {
    commands.toggleStage(ZoomFitMode::fitHorizontalWidth, LatchEngine::bySettings);
}
// The two step factors are reciprocals, 1.25 × 0.8 = 1, so one step in and one step out cancel as
// factors.
void zoomIn(StageCommands& commands, const ControlHooks&) { commands.stepZoom(1.25); }
void zoomOut(StageCommands& commands, const ControlHooks&) { commands.stepZoom(0.8); }
void zoomReset(StageCommands& commands, const ControlHooks&) { commands.setZoomFactor(1.0); }
void cycleFilter(StageCommands& commands, const ControlHooks&) { commands.cycleVisionFilter(); }

// The hook is optional: when it is unset the key does nothing. Otherwise it receives the stage and
// whether the stage is active at the moment of the press.
void speakUnderCursor(StageCommands& commands, const ControlHooks& hooks) {
    if (hooks.speakUnderCursor) hooks.speakUnderCursor(commands.stage(), commands.store().stageActive());
}

void speakTargetWindow(StageCommands& commands, const ControlHooks& hooks) {
    if (hooks.speakTargetWindow) hooks.speakTargetWindow(commands.stage(), commands.store().stageActive());
}

void toggleHaloAndRail(StageCommands& commands, const ControlHooks&) { commands.toggleHaloAndRail(); }
void toggleCaretTracking(StageCommands& commands, const ControlHooks&) { commands.toggleCaretTracking(); }
void cycleScaling(StageCommands& commands, const ControlHooks&) { commands.cycleScalingMode(); }

// F3 always forces the optical engine; the grave-key forms leave the choice to the engine mode.
void f3Latch(StageCommands& commands, const ControlHooks&) {
    commands.toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
}
void f3Width(StageCommands& commands, const ControlHooks&) {
    commands.toggleStage(ZoomFitMode::fitHorizontalWidth, LatchEngine::opticalOnly);
}
void f3Box(StageCommands& commands, const ControlHooks&) { commands.beginBoxZoomSelection(); }

const std::array<HotKeyRow, kHotKeyCount> kHotKeys{{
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
    // Super, which editors leave alone, with Alt, as the desktops' own zoom keys.
    {kHotKeyCaretTracking, KeyCode::c, command | option, toggleCaretTracking},
    {kHotKeyScaling, KeyCode::p, command | option, cycleScaling},
}};

}  // namespace

const std::array<HotKeyRow, kHotKeyCount>& hotKeyTable() { return kHotKeys; }

// Matches on the id field, not on the position, so a lookup does not depend on row order: 11 gives
// the f3Latch row, 15 gives null. The pointer refers into the constant table and must not be
// freed.
const HotKeyRow* findHotKey(std::uint32_t id) {
    auto it = std::find_if(kHotKeys.begin(), kHotKeys.end(), [&](const HotKeyRow& row) { return row.id == id; });
    return it == kHotKeys.end() ? nullptr : &*it;
}

}  // namespace vistrel
