/*
 * Sends real key presses to a GTK form and checks that the focus and caret places told over the
 * accessibility bus match the fields on the screen. xdotool makes the keys, the form's reports
 * reach the watcher's callback, and the callback appends them to a locked log on which the test
 * thread waits. The session, the buses, the form and the connection are built once and shared,
 * while each test has a fresh watcher and log. The keyboard focus therefore carries over from one
 * test to the next in the same process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AccessibleSession.hpp"
#include "ChildProcess.hpp"
#include "XTestSession.hpp"
#include "platform/linux/AtspiConnection.hpp"
#include "platform/linux/AtspiFocusWatcher.hpp"

// Where the keyboard goes, told by the accessibility bus: Xvfb with openbox,
// a session bus with the accessibility bus, and a GTK 3 form whose fields are
// tabbed through and typed into with XTest.

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::XTestSession;

const std::string kApps = std::string(VISTREL_E2E_SOURCE_DIR) + "/apps/";

// What the watcher told, kept for the test thread.
class TargetLog {
public:
    void add(const TrackedTarget& target) {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
        changed_.notify_all();
    }
    // Hands out a copy, so the caller can walk through it while further targets still arrive.
    std::vector<TrackedTarget> all() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        targets_.clear();
    }
    // Waits until some target satisfies the test.
    template <class Test>
    std::optional<TrackedTarget> waitFor(Test test, double seconds) {
        // Targets logged before the call count too. The test runs with the mutex held, so it must
        // not call back into this log. The loop does not stop at a match, so the newest match is
        // returned; a time-out gives an empty result.
        std::unique_lock lock(mutex_);
        std::optional<TrackedTarget> found;
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (const auto& t : targets_) {
                if (test(t)) found = t;
            }
            return found.has_value();
        });
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TrackedTarget> targets_;
};

// The slack widens the outer box on each side: with 2, a span of 99 to 201 still lies inside one
// of 100 to 200, as 99 >= 98 and 201 <= 202.
bool inside(const Rect& inner, const Rect& outer, double slack = 2.0) {
    return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
           inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}

class KeyboardFocusE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.sessionBus = XTestSession::SessionBus::private_;
        session_ = new XTestSession(options);
        // The pointers below stay null in this case. SetUp asserts on the session before it uses
        // them, and deleting null does nothing.
        if (!session_->isRunning()) return;
        testing::adoptSessionEnvironment(*session_);
        accessibilityBus_ = new std::optional<ChildProcess>(testing::startAccessibilityBus(*session_));
        std::vector<std::string> env = session_->environment();
        env.push_back("NO_AT_BRIDGE=0");
        env.push_back("GTK_THEME=Adwaita");
        form_ = new std::optional<ChildProcess>(
            ChildProcess::start({"/usr/bin/python3", kApps + "text_form.py"}, env, ChildProcess::Output::pipe));
        if (*form_) {
            // A line holds a name and four numbers, so "a 10 20 300 30" becomes the Rect 10, 20,
            // 300, 30. "ready" ends the list; if the app goes quiet or ends first, the list stays
            // short and SetUp's count fails.
            while (auto line = (*form_)->readLine(15.0)) {
                std::istringstream in(*line);
                std::string name;
                in >> name;
                if (name == "ready") break;
                double x = 0, y = 0, w = 0, h = 0;
                in >> x >> y >> w >> h;
                fields_.push_back(Rect{x, y, w, h});
            }
        }
        connection_ = new AtspiConnection();
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the connection goes before the bus, and the bus before the
        // session it runs in.
        delete connection_;
        delete form_;
        delete accessibilityBus_;
        delete session_;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        ASSERT_TRUE(accessibilityBus_->has_value()) << "at-spi-bus-launcher could not be started";
        ASSERT_EQ(fields_.size(), 6u) << "the form did not report its fields";
        watcher_.emplace(*connection_);
        // The callback writes to this fixture's log_, so the watcher must go first: TearDown
        // resets it, and it is declared after log_.
        watcher_->watch([this](const TrackedTarget& target) { log_.add(target); });
        // The listener is registered on the worker; the bus then needs a moment to route events.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    void TearDown() override { watcher_.reset(); }

    // The keys go to whichever window has the focus. A failed ASSERT leaves only this helper, not
    // the test that called it.
    static void key(const std::string& keys) {
        auto xdotool = ChildProcess::start({"xdotool", "key", "--delay", "60", keys}, session_->environment(),
                                           ChildProcess::Output::discard);
        ASSERT_TRUE(xdotool);
        EXPECT_EQ(xdotool->waitForExit(10.0), 0) << "xdotool key " << keys;
    }
    static void type(const std::string& text) {
        auto xdotool = ChildProcess::start({"xdotool", "type", "--delay", "40", text}, session_->environment(),
                                           ChildProcess::Output::discard);
        ASSERT_TRUE(xdotool);
        EXPECT_EQ(xdotool->waitForExit(20.0), 0) << "xdotool type " << text;
    }

    inline static XTestSession* session_ = nullptr;
    inline static std::optional<ChildProcess>* accessibilityBus_ = nullptr;
    inline static std::optional<ChildProcess>* form_ = nullptr;
    // Kept in the order the form reported them, which the Tab test takes as the Tab order.
    inline static std::vector<Rect> fields_;
    inline static AtspiConnection* connection_ = nullptr;

    TargetLog log_;
    std::optional<AtspiFocusWatcher> watcher_;
};

TEST_F(KeyboardFocusE2ETest, TabTellsEachFieldThatTakesTheFocusWhereItIs) {
    // The form opens with its first field focused; this runs first in its process.
    for (std::size_t field = 1; field < fields_.size(); ++field) {
        // Emptied before each key press, so a report from an earlier round cannot satisfy the
        // wait.
        log_.clear();
        key("Tab");
        const Rect expected = fields_[field];
        const auto told = log_.waitFor(
            [&](const TrackedTarget& t) { return t.kind == TrackedKind::focus && inside(t.globalRect, expected); },
            5.0);
        ASSERT_TRUE(told) << "no focus move to field " << field << " was told";
        EXPECT_NEAR(told->globalRect.minY(), expected.minY(), 2.0);
    }
}

TEST_F(KeyboardFocusE2ETest, TypingTellsTheCaretMovingRightInsideTheField) {
    log_.clear();
    type("caret");
    const auto first = log_.waitFor([](const TrackedTarget& t) { return t.kind == TrackedKind::caret; }, 5.0);
    ASSERT_TRUE(first) << "typing told no caret move";
    // Let the last keys arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The first wait proves only that one report came; the pause lets the rest of the word arrive
    // before the carets are gathered in the order told.
    std::vector<Rect> carets;
    for (const auto& t : log_.all()) {
        if (t.kind == TrackedKind::caret) carets.push_back(t.globalRect);
    }
    ASSERT_GE(carets.size(), 3u);
    bool insideSomeField = false;
    // Which field has the focus depends on the tests run before this one, so any field is
    // accepted.
    for (const Rect& field : fields_) insideSomeField = insideSomeField || inside(carets.back(), field);
    EXPECT_TRUE(insideSomeField) << "the caret was told at " << carets.back().minX() << "," << carets.back().minY();
    EXPECT_GT(carets.back().minX(), carets.front().minX()) << "the caret moves right as letters are typed";
    for (const Rect& caret : carets) EXPECT_GT(caret.height(), 0.0);
}

TEST_F(KeyboardFocusE2ETest, NothingIsToldOnceStopped) {
    watcher_->stopWatching();
    // Reports already under way when watching stopped get time to land and are then cleared, so
    // whatever the log holds at the end came from the keys below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    log_.clear();
    key("Tab");
    type("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(log_.all().empty()) << log_.all().size() << " places told after stopping";
}

}  // namespace
}  // namespace vistrel
