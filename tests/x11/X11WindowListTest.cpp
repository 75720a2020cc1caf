/*
 * Compares the window list that the desktop reports with windows whose type, state, opacity and
 * geometry the tests choose. Each test starts TestWindow clients, takes snapshots from
 * onScreenWindows(), and picks its own entries out by title, so titles must be unique within a
 * test. Under openbox the snapshots are polled, because framing, stacking and closing reach the
 * server some time after the request. The last test runs without a window manager and reads the
 * list once.
 */
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "x11/X11WindowControl.hpp"
#include "x11/X11WindowList.hpp"

namespace vistrel::testing {
namespace {

// Returns a copy of the first match, so callers may pass a temporary list and keep the entry.
// Entries without a name don't match, as an empty optional differs from any string.
std::optional<WindowListEntry> entryTitled(const std::vector<WindowListEntry>& list, const std::string& title) {
    for (const auto& e : list) {
        if (e.windowName == title) return e;
    }
    return std::nullopt;
}

// Keeps the order of the list, not of the wanted titles, which is what makes it usable for
// stacking checks. Other windows are dropped: a list of "x", "third", "first" filtered by "first",
// "third" gives "third", "first".
std::vector<std::string> titlesOf(const std::vector<WindowListEntry>& list, const std::vector<std::string>& among) {
    std::vector<std::string> out;
    for (const auto& e : list) {
        if (e.windowName && std::find(among.begin(), among.end(), *e.windowName) != among.end())
            out.push_back(*e.windowName);
    }
    return out;
}

using ManagedWindowListTest = X11SessionFixture<XTestSession::WindowManager::openbox>;

// One window to create and the entry expected for it. Rows that leave out alpha expect 1.0.
struct LayerCase {
    const char* title;
    std::vector<std::string> arguments;
    std::optional<int> layer;  // absent: not listed at all
    double alpha = 1.0;        // a window that says nothing is opaque
};

TEST_F(ManagedWindowListTest, ListsLayersAndAlphaFromWindowTypesStatesAndOpacity) {
    const std::vector<LayerCase> cases = {
        {"plain", {}, 0},
        {"dialog", {"--type", "dialog"}, 0},
        {"utility", {"--type", "utility"}, 3},
        {"kept above", {"--above"}, 3},
        {"dock", {"--type", "dock", "--geometry", "300x30+0+1050"}, 20},
        {"notification", {"--type", "notification"}, 23},
        {"half transparent", {"--opacity", "0.5"}, 0, 0.5},
        {"fully transparent", {"--opacity", "0"}, 0, 0.0},
        {"desktop", {"--type", "desktop"}, std::nullopt},
        // Its process comes from the server instead.
        {"without _NET_WM_PID", {"--without-pid"}, 0},
    };
    // Filled in step with the cases, so windows[i] belongs to cases[i] in the checks below.
    // Holding the objects also keeps the clients running until the test ends.
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (const auto& c : cases) {
        auto args = c.arguments;
        args.insert(args.end(), {"--title", c.title});
        windows.push_back(std::make_unique<TestWindow>(session(), args));
        ASSERT_NE(windows.back()->window(), 0u) << c.title;
    }
    std::vector<WindowListEntry> list;
    // The lambda overwrites the list on each try, so the checks below all read the one snapshot
    // that ended the wait.
    ASSERT_TRUE(eventually([&] {
        list = desktop().windows().onScreenWindows();
        return entryTitled(list, "fully transparent").has_value();
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        auto entry = entryTitled(list, cases[i].title);
        // For the desktop window the expected result is absence, and there is no entry to compare
        // further.
        if (!cases[i].layer) {
            EXPECT_FALSE(entry);
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->layer, cases[i].layer);
        ASSERT_TRUE(entry->alpha);
        // Needs a tolerance because X11 opacity is commonly held as a 32-bit integer, where one
        // half has no exact value: 0.5 x 4294967295 is 2147483647.5.
        EXPECT_NEAR(*entry->alpha, cases[i].alpha, 1e-6);
        EXPECT_EQ(entry->ownerPID, windows[i]->pid());
        EXPECT_EQ(entry->windowNumber, windows[i]->window());
        // No case passes a class, so one owner name fits every row.
        EXPECT_EQ(entry->ownerName, "VistrelTestWindow");
    }
}

TEST_F(ManagedWindowListTest, BoundsAreTheWindowManagersFrameDecorationsIncluded) {
    TestWindow window(session(), {"--title", "framed", "--geometry", "89x60+300+200"});
    ASSERT_NE(window.window(), 0u);
    // Declared outside the lambda so that the values of the successful try, both read in the same
    // pass, remain for the comparison.
    std::optional<WindowListEntry> entry;
    std::optional<std::vector<int>> frame;
    ASSERT_TRUE(eventually([&] {
        entry = entryTitled(desktop().windows().onScreenWindows(), "framed");
        // Without a frame the optional stays empty, and the condition below tests frame before it
        // dereferences frameWindow.
        auto frameWindow = display().frameOf(window.window());
        frame = frameWindow ? display().outerGeometry(*frameWindow) : std::nullopt;
        // openbox maps the frame first and sets the extents a moment later.
        return entry && entry->bounds && frame && *frameWindow != window.window() &&
               entry->bounds->width() == (*frame)[2];
    }));
    const Rect expected{double((*frame)[0]), double((*frame)[1]), double((*frame)[2]), double((*frame)[3])};
    EXPECT_EQ(*entry->bounds, expected);
    // The decoration makes the frame larger than the 89x60 client.
    EXPECT_GT(entry->bounds->width(), 89);
    EXPECT_GT(entry->bounds->height(), 60);
}

TEST_F(ManagedWindowListTest, OrdersFrontToBackAndFollowsRaise) {
    const std::vector<std::string> titles{"first", "second", "third"};
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (const auto& t : titles) {
        windows.push_back(std::make_unique<TestWindow>(session(), std::vector<std::string>{"--title", t}));
        ASSERT_NE(windows.back()->window(), 0u);
        // Let the manager stack each new window before the next one maps.
        ASSERT_TRUE(eventually([&] { return display().activeWindow() == windows.back()->window(); }));
    }
    // Each newly mapped window goes on top, so front to back is the reverse of the creation order.
    const std::vector<std::string> mapped{"third", "second", "first"};
    ASSERT_TRUE(eventually([&] { return titlesOf(desktop().windows().onScreenWindows(), titles) == mapped; }));

    ASSERT_TRUE(desktop().accessibility().raise(WindowElement{windows[0]->window()}));
    // Raising moves one window and leaves the others in their relative order: third, second, first
    // becomes first, third, second.
    const std::vector<std::string> raised{"first", "third", "second"};
    EXPECT_TRUE(eventually([&] { return titlesOf(desktop().windows().onScreenWindows(), titles) == raised; }));
    // Raising is expected to give the window the focus too, not just to change the stacking.
    EXPECT_TRUE(eventually([&] { return display().activeWindow() == windows[0]->window(); }));
}

TEST_F(ManagedWindowListTest, ClosedWindowsLeaveTheList) {
    TestWindow window(session(), {"--title", "short-lived"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(eventually([&] { return entryTitled(desktop().windows().onScreenWindows(), "short-lived").has_value(); }));
    window.close();
    // The server drops a closed client's window at some later moment, so its absence is polled for
    // just as its presence was.
    EXPECT_TRUE(eventually([&] { return !entryTitled(desktop().windows().onScreenWindows(), "short-lived"); }));
}

using UnmanagedWindowListTest = X11SessionFixture<XTestSession::WindowManager::none>;

TEST_F(UnmanagedWindowListTest, WithoutAWindowManagerListsTheRootsMappedChildren) {
    TestWindow lower(session(), {"--title", "lower", "--geometry", "90x60+10+20"});
    TestWindow upper(session(), {"--title", "upper", "--geometry", "89x60+40+50", "--opacity", "0.25"});
    TestWindow popup(session(), {"--title", "popup", "--geometry", "120x80+400+300", "--override-redirect"});
    ASSERT_NE(popup.window(), 0u);
    // With no manager to frame or restack the windows after they map, a single reading is enough.
    const auto list = desktop().windows().onScreenWindows();
    // The list runs from the top down, so the window mapped last comes first. The
    // override-redirect popup must be listed like the others.
    EXPECT_EQ(titlesOf(list, {"lower", "upper", "popup"}), (std::vector<std::string>{"popup", "upper", "lower"}));
    auto lowerEntry = entryTitled(list, "lower");
    auto upperEntry = entryTitled(list, "upper");
    auto popupEntry = entryTitled(list, "popup");
    // Checked together before the dereferences below, which would be undefined on an empty
    // optional.
    ASSERT_TRUE(lowerEntry && upperEntry && popupEntry);
    // No decoration: the bounds are the client's own.
    EXPECT_EQ(lowerEntry->bounds, Rect(10, 20, 90, 60));
    EXPECT_EQ(upperEntry->bounds, Rect(40, 50, 89, 60));
    EXPECT_EQ(lowerEntry->layer, 0);
    // Bypassing the manager is enough to lift the popup to this layer; it declares no window type,
    // and the ordinary windows stay at 0.
    EXPECT_EQ(popupEntry->layer, 101);
    ASSERT_TRUE(upperEntry->alpha);
    EXPECT_NEAR(*upperEntry->alpha, 0.25, 1e-6);
    EXPECT_EQ(upperEntry->ownerPID, upper.pid());
}

}  // namespace
}  // namespace vistrel::testing
