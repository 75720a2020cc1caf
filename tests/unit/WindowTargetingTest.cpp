/*
 * Checks how a window is picked from a fake desktop's window list, and how the picked one is
 * matched to its accessibility element, moved and raised. The fixture tests fill the fake desktop,
 * ask the targeting object built over it, and compare the answer or the platform calls the fake
 * recorded. Listed windows run from front to back, so the order given to setWindows decides which
 * of several matches wins. The host-name test needs no desktop.
 */
#include <gtest/gtest.h>

#include "FakeDesktop.hpp"
#include "PlatformScope.hpp"
#include "geometry/WindowTargeting.hpp"
#include "orchestration/LiveStageWiring.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;

class WindowTargetingTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.setScreens({FakeDesktop::screen(1920, 1080)});
        desktop.setOwnPID(1000);
    }

    static WindowListEntry entry(std::int32_t pid, std::uint32_t number, Rect bounds, int layer = 0,
                                 std::optional<double> alpha = 1.0, std::string owner = "Editor") {
        WindowListEntry e;
        e.ownerPID = pid;
        e.windowNumber = number;
        e.layer = layer;
        e.bounds = bounds;
        e.ownerName = owner;
        e.windowName = "doc";
        e.alpha = alpha;
        return e;
    }

    // Declaration order matters here: scope installs the desktop as the current platform, and
    // targeting is then built from Platform::current(). Moving targeting above scope would build
    // it before the fake is in place.
    FakeDesktop desktop;
    testing::PlatformScope scope{desktop.installInto({})};
    WindowTargeting targeting = windowTargetingOf(Platform::current());
};

struct EligibilityCase {
    const char* name;
    WindowListEntry candidate;
    bool eligible;
};

class TargetEligibility : public WindowTargetingTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(TargetEligibility, FollowsTheFilteringRules) {
    // A big window of another process sits behind the one under test.
    desktop.setWindows({GetParam().candidate, entry(77, 900, Rect{0, 0, 1920, 1080})});
    // (50, 50) lies inside every candidate, even the 89 x 60 and 90 x 59 ones, and the big window
    // guarantees an answer, so a rejection shows up as window 900 and not as an empty result.
    const auto target = targeting.findTargetWindow(true, std::nullopt, Point{50, 50});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->windowID == 1, GetParam().eligible) << "chosen window " << target->windowID;
}


WindowListEntry withOwner(std::string owner) {
    WindowListEntry e;
    e.ownerPID = 5;
    e.windowNumber = 1;
    e.layer = 0;
    e.bounds = Rect{0, 0, 200, 200};
    e.ownerName = std::move(owner);
    return e;
}

WindowListEntry sized(double w, double h) {
    auto e = withOwner("Editor");
    e.bounds = Rect{0, 0, w, h};
    return e;
}

WindowListEntry layered(int layer) {
    auto e = withOwner("Editor");
    e.layer = layer;
    return e;
}

WindowListEntry alpha(std::optional<double> a) {
    auto e = withOwner("Editor");
    e.alpha = a;
    return e;
}

WindowListEntry ownedBy(std::optional<std::int32_t> pid) {
    auto e = withOwner("Editor");
    e.ownerPID = pid;
    return e;
}

// The rows pin the limits from both sides. The size limit of 90 x 60 is inclusive; layer 12 passes
// while 13 and -1 fail; alpha must exceed 0.05, yet an unknown alpha passes. A missing process id
// rejects the window, an empty owner name does not. Vistrel and Revavod are refused by name alone,
// since those entries carry process id 5.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetEligibility,
    ::testing::Values(EligibilityCase{"exactly90x60", sized(90, 60), true},
                      EligibilityCase{"width89", sized(89, 60), false},
                      EligibilityCase{"height59", sized(90, 59), false},
                      EligibilityCase{"layer12", layered(12), true}, EligibilityCase{"layer13", layered(13), false},
                      EligibilityCase{"negativeLayer", layered(-1), false},
                      EligibilityCase{"alphaMissing", alpha(std::nullopt), true},
                      EligibilityCase{"alphaAt005", alpha(0.05), false},
                      EligibilityCase{"alphaJustAbove", alpha(0.051), true},
                      EligibilityCase{"ownProcess", ownedBy(1000), false},
                      EligibilityCase{"noPid", ownedBy(std::nullopt), false},
                      EligibilityCase{"ownWindowsByName", withOwner("Vistrel"), false},
                      EligibilityCase{"companion", withOwner("Revavod"), false},
                      EligibilityCase{"ignoredOwnerIsCaseSensitive", withOwner("dock"), true},
                      EligibilityCase{"missingOwnerIsEmptyName", withOwner(""), true}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowTargetingTest, PreferredProcessThenFrontmostFallback) {
    // Window 2 comes before window 3, so it is the front-most of process 20, and window 1 is in
    // front of both. The pointer at (1500, 1000) misses all three, the right-most of which ends at
    // x = 1100.
    desktop.setWindows({entry(10, 1, Rect{0, 0, 300, 300}), entry(20, 2, Rect{400, 400, 300, 300}),
                        entry(20, 3, Rect{800, 0, 300, 300})});
    // Pointer over nothing: the preferred process's front-most window.
    auto t = targeting.findTargetWindow(true, 20, Point{1500, 1000});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->windowID, 2u);
    // A preferred process without windows: the front-most candidate of anyone.
    t = targeting.findTargetWindow(true, 99, Point{1500, 1000});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->windowID, 1u);
    // No preferred process: the frontmost application's window.
    desktop.setFrontmost(RunningApplication{20, "org.example.b", "B"});
    t = targeting.findTargetWindow(false, std::nullopt, std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->windowID, 2u);
    // The frontmost application is this process: the front-most of anyone.
    desktop.setFrontmost(RunningApplication{1000, "com.ostrand.vistrel", "Vistrel"});
    t = targeting.findTargetWindow(false, std::nullopt, std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->windowID, 1u);
}

TEST_F(WindowTargetingTest, EmptyListHasNoTarget) {
    EXPECT_FALSE(targeting.findTargetWindow(true, std::nullopt, Point{1, 1}));
}

struct AxMatchCase {
    const char* name;
    Rect axFrame;
    bool matchesCandidate;  // else the focused window is taken
};

class AccessibilityMatch : public WindowTargetingTest, public ::testing::WithParamInterface<AxMatchCase> {};

TEST_P(AccessibilityMatch, SlackOfElevenAndNineteenPoints) {
    // The list shows window 5 at (100, 100, 400, 300); its accessibility
    // window (number 5 as well) reports the frame under test. The focused
    // window 6 is elsewhere.
    FakeDesktop::Window focused = FakeDesktop::makeWindow(6, 42, "Synth", "focused", Rect{1000, 600, 200, 200});
    FakeDesktop::Window shown = FakeDesktop::makeWindow(5, 42, "Synth", "main", GetParam().axFrame);
    // Keeps this window out of the window list, so that the listed frame set below can differ from
    // the one accessibility reports.
    shown.inWindowList = false;
    desktop.addWindow(focused);
    desktop.addWindow(shown);
    desktop.setFocusedWindow(42, 6);
    WindowListEntry listed = entry(42, 5, Rect{100, 100, 400, 300}, 0, 1.0, "Synth");
    // Window 5 is listed with the raw entry's frame; its accessibility side
    // reports the frame under test.
    desktop.setWindows({listed});
    const auto t = targeting.findTargetWindow(true, std::nullopt, Point{110, 110});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->axWindow);
    // Both outcomes yield an accessibility window, so the handle tells a frame match from the
    // focused fallback. The matching number is not enough: window 5 keeps it in the xOffBy12 row
    // and still loses to 6.
    EXPECT_EQ(t->axWindow->handle, GetParam().matchesCandidate ? 5u : 6u);
    EXPECT_TRUE(t->isResizable);
}

// The second row sits on the limit with both signs: x 111 - 100 = 11, y 89 - 100 = -11, width 419
// - 400 = 19, height 281 - 300 = -19. The last two rows go one point further in a single value, 12
// in position or 20 in size, and lose the match.
INSTANTIATE_TEST_SUITE_P(Table, AccessibilityMatch,
                         ::testing::Values(AxMatchCase{"exact", {100, 100, 400, 300}, true},
                                           AxMatchCase{"offBy11And19", {111, 89, 419, 281}, true},
                                           AxMatchCase{"xOffBy12", {112, 100, 400, 300}, false},
                                           AxMatchCase{"heightOffBy20", {100, 100, 400, 320}, false}),
                         [](const auto& info) { return info.param.name; });

// Losing accessibility trust does not lose the target: owner and title are still filled in, while
// the accessibility window is absent and the target counts as not resizable.
TEST_F(WindowTargetingTest, UntrustedTargetsHaveNoAccessibilityWindow) {
    desktop.addWindow(FakeDesktop::makeWindow(5, 42, "Synth", "main", Rect{100, 100, 400, 300}));
    desktop.setTrusted(false);
    const auto t = targeting.findTargetWindow(true, std::nullopt, Point{110, 110});
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->axWindow);
    EXPECT_FALSE(t->isResizable);
    EXPECT_EQ(t->ownerName, "Synth");
    EXPECT_EQ(t->title, "main");
}

TEST_F(WindowTargetingTest, FixedSizeWindowIsNotResizable) {
    FakeDesktop::Window fixed = FakeDesktop::makeWindow(5, 42, "Plugin", "", Rect{100, 100, 400, 300});
    fixed.sizeSettable = false;
    desktop.addWindow(fixed);
    const auto t = targeting.findTargetWindow(true, std::nullopt, Point{110, 110});
    // Requires the accessibility window too, because a target without one is also reported as not
    // resizable and the next check would pass for the wrong reason.
    ASSERT_TRUE(t && t->axWindow);
    EXPECT_FALSE(t->isResizable);
}

TEST_F(WindowTargetingTest, ClickThroughOwnerAcceptsFloatingPanels) {
    desktop.setWindows({entry(1000, 1, Rect{0, 0, 500, 500}),               // own window: skipped
                        entry(30, 2, Rect{0, 0, 50, 50}, 13),                // layer 13: small floating panel
                        entry(31, 3, Rect{0, 0, 500, 500}, 21),              // layer 21: too high
                        entry(32, 4, Rect{0, 0, 500, 500}, 0, 0.01),         // invisible
                        entry(33, 5, Rect{0, 0, 500, 500})});
    // The panel wins here although its layer 13 and its 50 x 50 size would rule it out as a zoom
    // target. At (100, 100), outside the panel, the search passes over layer 21 and alpha 0.01 and
    // reaches process 33 at the back.
    EXPECT_EQ(targeting.findPIDUnderGlobalPoint(Point{10, 10}), 30);
    EXPECT_EQ(targeting.findPIDUnderGlobalPoint(Point{100, 100}), 33);
    EXPECT_FALSE(targeting.findPIDUnderGlobalPoint(Point{600, 600}));
}

// Unlike the choice of a zoom target, an unknown alpha drops the window here. The minimum of 60 x
// 40 is inclusive, and the owner name is compared with case, which removes the last entry. The
// fourth rectangle starts at (5, 5) so that it cannot be mistaken for the rejected third.
TEST_F(WindowTargetingTest, AmbientRectsNeedOwnerAlphaAndSize) {
    desktop.setWindows({entry(50, 1, Rect{0, 0, 60, 40}, 0, 0.5, "Revavod"),
                        entry(50, 2, Rect{0, 0, 59, 40}, 0, 0.5, "Revavod"),
                        entry(50, 3, Rect{0, 0, 100, 100}, 0, std::nullopt, "Revavod"),
                        entry(50, 4, Rect{5, 5, 100, 100}, 0, 0.9, "Revavod"),
                        entry(51, 5, Rect{0, 0, 100, 100}, 0, 1.0, "revavod")});
    EXPECT_EQ(targeting.visibleAmbientGlobalRects(), (std::vector<Rect>{{0, 0, 60, 40}, {5, 5, 100, 100}}));
}

TEST(DawHosts, NameFragmentsIgnoreCase) {
    struct Row {
        const char* name;
        bool host;
    };
    // Matching is by substring without regard for word boundaries: "OLIVER" counts as a host
    // because it contains "live". Bare "Logic" does not, while "Logic Pro" does.
    for (const Row& row : {Row{"Live", true}, Row{"Ableton Live 12 Suite", true}, Row{"OLIVER", true},
                           Row{"REAPER", true}, Row{"reaper64", true}, Row{"Logic Pro", true},
                           Row{"Logic", false}, Row{"Bitwig Studio", true}, Row{"Text Editor", false},
                           Row{"", false}}) {
        EXPECT_EQ(WindowTargeting::isDAWOrPluginHost(row.name), row.host) << row.name;
    }
}

// The frame goes to the platform in one request, and its answer comes back
// through the completion later, never inside the call.
TEST_F(WindowTargetingTest, SetFrameAsksThePlatformOnceAndReportsLater) {
    struct Row {
        const char* name;
        std::uint64_t handle;
        bool acceptsSize;
        bool accepted;
    } rows[] = {
        {"a resizable window", 5, true, true},
        {"only its position is accepted", 6, false, true},
        {"gone", 99, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDesktop::Window w = FakeDesktop::makeWindow(static_cast<std::uint32_t>(row.handle), 42, "Editor", "",
                                                        Rect{100, 100, 400, 300});
        w.acceptsSize = row.acceptsSize;
        if (row.accepted) desktop.addWindow(w);
        desktop.clearCalls();
        // Stays empty until the completion runs, which separates an answer of false from no
        // answer. The completion holds a reference to it, so it has to run before the row ends.
        std::optional<bool> result;
        targeting.setWindowGlobalFrame(WindowElement{row.handle}, Rect{0, 25, 1920, 1055},
                                              [&](bool accepted) { result = accepted; });
        EXPECT_FALSE(result) << "the completion ran inside the call";
        const std::string id = std::to_string(row.handle);
        // The position is sent again after the size because a window may move itself while being
        // resized; the repeated call puts it back at (0, 25).
        EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"setPosition " + id + " 0,25", "setSize " + id + " 1920x1055",
                                                             "setPosition " + id + " 0,25"}));
        desktop.runFrameCompletions();
        EXPECT_EQ(result, row.accepted);
    }
}

TEST_F(WindowTargetingTest, AxBoundsNeedsBothReads) {
    desktop.addWindow(FakeDesktop::makeWindow(5, 42, "Editor", "", Rect{1, 2, 3, 4}));
    EXPECT_EQ(targeting.axBounds(WindowElement{5}), (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(targeting.axBounds(WindowElement{6}));
}

TEST_F(WindowTargetingTest, RaiseActivatesThenRaises) {
    desktop.addWindow(FakeDesktop::makeWindow(5, 42, "Editor", "", Rect{1, 2, 300, 400}));
    const auto t = targeting.findTargetWindow(true, std::nullopt, Point{10, 10});
    ASSERT_TRUE(t);
    // Drops whatever the lookup above recorded, leaving only the calls made by raiseWindow.
    desktop.clearCalls();
    targeting.raiseWindow(*t);
    EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"activate 42", "raise 5"}));
}

}  // namespace
}  // namespace vistrel
