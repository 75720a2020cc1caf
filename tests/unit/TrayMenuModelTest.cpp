/*
 * Checks what the tray menu shows for a given store state, what each chosen item does, and how
 * start-up arguments are parsed. The menu tests set the store, have TrayMenuModel build a fresh
 * item list and compare it by position, so the order of the items is part of what is tested. The
 * action tests go the other way: a TrayMenuDispatcher receives an action and its effect is read
 * back from the store, the fake stage, the saved preferences or a list of recorded events. Some of
 * them then build the menu again to see the change in its titles. The launch tests need no store
 * and compare parsed options with a table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.hpp"
#include "app/LaunchOptions.hpp"
#include "app/TrayMenuDispatcher.hpp"
#include "app/TrayMenuModel.hpp"

namespace vistrel {
namespace {

using Check = TrayMenuItem::Check;

// Adds to the store fixture a way to compare a whole menu as plain strings. The state and action
// fixtures below derive from it, so they share its fakes and makeStore().
class TrayMenu : public testing::StoreFixture {
protected:
    std::vector<std::string> titles(const std::vector<TrayMenuItem>& items) {
        std::vector<std::string> out;
        // A separator is written as "---" whatever its title holds, so one vector comparison
        // covers titles, order and grouping together.
        for (const auto& item : items) out.push_back(item.kind == TrayMenuItem::Kind::separator ? "---" : item.title);
        return out;
    }
};

TEST_F(TrayMenu, IdleDefaultsReadTopToBottom) {
    const auto items = TrayMenuModel::build(makeStore());
    EXPECT_EQ(titles(items), (std::vector<std::string>{
                                 "Latch Zoom Under Cursor (F3)",
                                 "Box-Zoom Device / Area (Alt+F3)",
                                 "Maximize Horizontal Width (Shift+F3)",
                                 "---",
                                 "Show Stage Border & Corner Badge",
                                 "Vision Filter: Normal Crisp (Ctrl+Shift+I)",
                                 "Speak Under Cursor (Ctrl+Shift+S)",
                                 "Enable Pelko / Low-Vision Comfort Mode",
                                 "---",
                                 "Open Vistrel Controls...",
                                 "Quit Vistrel",
                             }));
    // Separators are left out here, so these nine actions pair with the nine titled entries among
    // the eleven items. A title wired to the wrong action fails here even when the title list
    // above still matches.
    const std::vector<TrayMenuAction> expectedActions = {
        TrayMenuAction::toggleFull,   TrayMenuAction::boxZoom,     TrayMenuAction::toggleWidth,
        TrayMenuAction::toggleChrome, TrayMenuAction::cycleFilter, TrayMenuAction::speakCursor,
        TrayMenuAction::togglePelkoMode, TrayMenuAction::openStudio, TrayMenuAction::quit};
    std::vector<TrayMenuAction> actions;
    for (const auto& item : items) {
        if (item.kind == TrayMenuItem::Kind::action) actions.push_back(item.action);
    }
    EXPECT_EQ(actions, expectedActions);
    // Only the last two carry key equivalents, and only the chrome item a state.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Positions count separators: 0 to 2 are the zoom items, 3 a separator, 4 the chrome item,
        // 8 a separator, 9 the controls window and 10 quit. Inserting an item shifts these
        // numbers, and also the 4, 5 and 7 used in the tests below.
        const auto expectedKey = i == 9 ? std::optional<char>(',') : i == 10 ? std::optional<char>('q') : std::nullopt;
        EXPECT_EQ(items[i].keyEquivalent, expectedKey) << i;
        EXPECT_EQ(items[i].check != Check::notCheckable, i == 4) << i;
    }
}

// One row of the state table. The four members after the name are put into the store, and the
// remaining four are what the menu must then show at positions 0, 4, 5 and 7.
struct StateCase {
    const char* name;
    bool stageActive;
    bool chrome;
    VisionFilterMode filter;
    bool lowVision;
    const char* first;
    Check chromeCheck;
    const char* filterTitle;
    const char* profileTitle;
};

// Joins the fixture with its parameter, so every row runs as a test of its own with newly
// constructed fakes.
class TrayMenuState : public TrayMenu, public ::testing::WithParamInterface<StateCase> {};

TEST_P(TrayMenuState, TitlesAndCheckFollowTheStore) {
    const StateCase& c = GetParam();
    VistrelStore& s = makeStore();
    // All four settings are written in every row, including those that match the defaults, so a
    // row does not depend on what the store starts with.
    s.setStageActive(c.stageActive);
    s.setShowStageChrome(c.chrome);
    s.setFilterMode(c.filter);
    s.setLowVisionProfile(c.lowVision);
    const auto items = TrayMenuModel::build(s);
    // The size is asserted rather than expected because the lines below index up to 7, and
    // indexing a vector past its end is undefined.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].title, c.first);
    EXPECT_EQ(items[4].check, c.chromeCheck);
    EXPECT_EQ(items[5].title, c.filterTitle);
    EXPECT_EQ(items[7].title, c.profileTitle);
}

// Rows after "Idle" change one setting each, so a failure points at the setting that caused it.
// The last row changes all four at once and shows that the titles do not influence one another.
// The names become part of the test names, so they have to stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayMenuState,
    ::testing::Values(
        StateCase{"Idle", false, true, VisionFilterMode::normal, false, "Latch Zoom Under Cursor (F3)", Check::checked,
                  "Vision Filter: Normal Crisp (Ctrl+Shift+I)", "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"StageActive", true, true, VisionFilterMode::normal, false, "Exit Vistrel (F3 / Esc)",
                  Check::checked, "Vision Filter: Normal Crisp (Ctrl+Shift+I)",
                  "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"ChromeOff", false, false, VisionFilterMode::normal, false, "Latch Zoom Under Cursor (F3)",
                  Check::unchecked, "Vision Filter: Normal Crisp (Ctrl+Shift+I)",
                  "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"SmartInvert", false, true, VisionFilterMode::smartInvert, false, "Latch Zoom Under Cursor (F3)",
                  Check::checked, "Vision Filter: Smart Invert (Glare-Shield) (Ctrl+Shift+I)",
                  "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"YellowOnBlack", false, true, VisionFilterMode::yellowOnBlack, false,
                  "Latch Zoom Under Cursor (F3)", Check::checked,
                  "Vision Filter: Yellow on Black (Clinical) (Ctrl+Shift+I)", "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"AmberNight", false, true, VisionFilterMode::amberNight, false, "Latch Zoom Under Cursor (F3)",
                  Check::checked, "Vision Filter: Amber Night Contrast (Ctrl+Shift+I)",
                  "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"Grayscale", false, true, VisionFilterMode::grayscale, false, "Latch Zoom Under Cursor (F3)",
                  Check::checked, "Vision Filter: High-Contrast Grayscale (Ctrl+Shift+I)",
                  "Enable Pelko / Low-Vision Comfort Mode"},
        StateCase{"LowVisionProfile", false, true, VisionFilterMode::normal, true, "Latch Zoom Under Cursor (F3)",
                  Check::checked, "Vision Filter: Normal Crisp (Ctrl+Shift+I)", "Switch to Studio / DAW Mode"},
        StateCase{"ActiveChromeOffAmberLowVision", true, false, VisionFilterMode::amberNight, true,
                  "Exit Vistrel (F3 / Esc)", Check::unchecked, "Vision Filter: Amber Night Contrast (Ctrl+Shift+I)",
                  "Switch to Studio / DAW Mode"}),
    [](const auto& info) { return std::string(info.param.name); });

// What each chosen item does to the store (on fakes) and to the application.
class TrayMenuActions : public TrayMenu {
protected:
    // Builds a new dispatcher for each call, so nothing carries over between two choices except
    // what the store and the fakes hold. The callbacks capture the fixture and look up commands()
    // and the store when they run, so they must not outlive it.
    TrayMenuDispatcher dispatcher() {
        ControlHooks hooks;
        hooks.commands = [this]() -> StageCommands& { return commands(); };
        // Compares addresses, so the event tells whether the very stage of the fixture was handed
        // over and not merely some StageControl.
        hooks.speakUnderCursor = [this](StageControl& controller, bool active) {
            events.push_back(std::string("speak:") + (&controller == stage ? "stage" : "other") +
                             (active ? ":active" : ":idle"));
        };
        hooks.showStudioWindow = [this] { events.push_back("showStudio"); };
        // The stage state is read at the moment the quit callback runs. That turns an order of
        // steps into text: "quit:stageExited" can appear only if the stage was no longer active by
        // then.
        return TrayMenuDispatcher(hooks, [this] {
            events.push_back(std::string("quit:") + (store->stageActive() ? "stageActive" : "stageExited"));
        });
    }
    std::vector<std::string> events;
};

// Goes through on, off and on again: full zoom starts with fitScreen, the same item ends it, and
// the width item then starts a new stage with fitHorizontalWidth.
TEST_F(TrayMenuActions, LatchAndWidthForceTheOpticalStageWithTheirFit) {
    VistrelStore& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    dispatcher()(TrayMenuAction::toggleFull);
    ASSERT_TRUE(s.stageActive());
    EXPECT_EQ(stage->lastStart().fitMode, ZoomFitMode::fitScreen);
    // Moves the fake clock past the toggle's debounce, so that the next choice counts as a
    // separate one.
    queue.advance(1.0);
    dispatcher()(TrayMenuAction::toggleFull);
    EXPECT_FALSE(s.stageActive());
    queue.advance(1.0);
    dispatcher()(TrayMenuAction::toggleWidth);
    ASSERT_TRUE(s.stageActive());
    EXPECT_EQ(stage->lastStart().fitMode, ZoomFitMode::fitHorizontalWidth);
}

TEST_F(TrayMenuActions, ChromeFlipsThroughTheObservedSetterAndIsSaved) {
    VistrelStore& s = makeStore();
    ASSERT_TRUE(s.showStageChrome());
    dispatcher()(TrayMenuAction::toggleChrome);
    EXPECT_FALSE(s.showStageChrome());
    // Presence is checked apart from the value, so that the test shows the key was really written
    // and does not rest on a false result alone.
    EXPECT_TRUE(prefs.hasObject("Vistrel.showStageChrome"));
    EXPECT_FALSE(prefs.boolValue("Vistrel.showStageChrome"));
    // The stage must have been told as well: the newest preferences it received already carry the
    // new value.
    EXPECT_FALSE(stage->prefsHistory.back().showChrome);
    dispatcher()(TrayMenuAction::toggleChrome);
    EXPECT_TRUE(s.showStageChrome());
}

TEST_F(TrayMenuActions, FilterCyclesAndTheNextMenuNamesIt) {
    VistrelStore& s = makeStore();
    dispatcher()(TrayMenuAction::cycleFilter);
    EXPECT_EQ(s.filterMode(), VisionFilterMode::smartInvert);
    // The menu is a snapshot, so it is built again after the action; position 5 is the filter
    // item.
    EXPECT_EQ(TrayMenuModel::build(s)[5].title, "Vision Filter: Smart Invert (Glare-Shield) (Ctrl+Shift+I)");
}

TEST_F(TrayMenuActions, ProfileItemSwitchesBetweenTheTwoProfiles) {
    VistrelStore& s = makeStore();
    dispatcher()(TrayMenuAction::togglePelkoMode);
    EXPECT_TRUE(s.lowVisionProfile());
    EXPECT_EQ(TrayMenuModel::build(s)[7].title, "Switch to Studio / DAW Mode");
    dispatcher()(TrayMenuAction::togglePelkoMode);
    EXPECT_FALSE(s.lowVisionProfile());
}

// With no stage started, the speak hook gets the fixture's stage and an active flag of false,
// hence "speak:stage:idle". Comparing the whole list also shows that neither choice triggers the
// other's hook or quits.
TEST_F(TrayMenuActions, SpeakAndOpenStudioGoToTheirHooks) {
    makeStore();
    dispatcher()(TrayMenuAction::speakCursor);
    dispatcher()(TrayMenuAction::openStudio);
    EXPECT_EQ(events, (std::vector<std::string>{"speak:stage:idle", "showStudio"}));
}

TEST_F(TrayMenuActions, QuitExitsARunningStageBeforeTheApplicationEnds) {
    VistrelStore& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    dispatcher()(TrayMenuAction::toggleFull);
    ASSERT_TRUE(s.stageActive());
    // No time passes between the toggle and this choice, so leaving the stage on quit must work
    // even directly after a start.
    dispatcher()(TrayMenuAction::quit);
    EXPECT_EQ(events, (std::vector<std::string>{"quit:stageExited"}));
    EXPECT_EQ(stage->calls.back().name, "stop");
}

// Here "stageExited" just means that no stage is active. The quit callback must still run exactly
// once, although there was nothing to stop.
TEST_F(TrayMenuActions, QuitWhileIdleStillEnds) {
    makeStore();
    dispatcher()(TrayMenuAction::quit);
    EXPECT_EQ(events, (std::vector<std::string>{"quit:stageExited"}));
}

TEST(LaunchSwitches, MatchOnlyWholeArgumentsAnywhere) {
    using Request = LaunchOptions::Request;
    // Arguments come without a program name, followed by the options they must give. The last
    // member is the first argument that was not recognised, or empty if all were.
    struct Case {
        std::vector<std::string> args;
        bool openWindow;
        bool background;
        Request request;
        std::optional<std::string> unknown;
    };
    // A switch counts only when the whole argument matches, case and dashes included. An option
    // that takes a value swallows the next argument: in "-session --open-window -reverse" the
    // middle one is the session's value, so no window is asked for. The same kind of option with
    // nothing after it, as the final "-platform", is reported as unknown. Unknown arguments do not
    // stop the parsing: "--frob --help" still asks for help and also names "--frob".
    const Case cases[] = {
        {{}, false, false, Request::launch, std::nullopt},
        {{"--open-window"}, true, false, Request::launch, std::nullopt},
        {{"-platform", "xcb", "--background"}, false, true, Request::launch, std::nullopt},
        {{"--background", "--open-window"}, true, true, Request::launch, std::nullopt},
        {{"-session", "--open-window", "-reverse"}, false, false, Request::launch, std::nullopt},
        {{"--version", "--help"}, false, false, Request::version, std::nullopt},
        {{"-h"}, false, false, Request::help, std::nullopt},
        {{"--open-window=yes"}, false, false, Request::launch, "--open-window=yes"},
        {{"-open-window", "--OPEN-WINDOW"}, false, false, Request::launch, "-open-window"},
        {{"--background", "--backgroundx"}, false, true, Request::launch, "--backgroundx"},
        {{"notes.txt"}, false, false, Request::launch, "notes.txt"},
        {{"--open-window", "-platform"}, true, false, Request::launch, "-platform"},
        {{"--frob", "--help"}, false, false, Request::help, "--frob"},
    };
    for (const Case& c : cases) {
        const LaunchOptions options = LaunchOptions::fromArguments(c.args);
        // The argument list is printed with each mismatch, since the rows have no names of their
        // own.
        EXPECT_EQ(options.openWindow, c.openWindow) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.background, c.background) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.request, c.request) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.unknownArgument, c.unknown) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace vistrel
