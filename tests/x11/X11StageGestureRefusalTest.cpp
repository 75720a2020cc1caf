// The stage's gestures that another program already holds (a window
// manager's own bindings) stay with that program; the log says which, once
// for each change of that set rather than at every stage start.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "X11StageDriver.hpp"

namespace vistrel::testing {
namespace {

constexpr const char* kHeldLine = "stage input: another program holds these gestures";
constexpr const char* kFreedLine = "stage input: every stage gesture is the stage's again";

int occurrences(const std::string& text, const std::string& line) {
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

// Another client of the display that holds the middle button on the root
// window with any modifiers, as a window manager's binding would.
class MiddleButtonHolder {
public:
    explicit MiddleButtonHolder(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto cookie = xcb_grab_button_checked(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                    XCB_BUTTON_INDEX_2, XCB_MOD_MASK_ANY);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        holds_ = error == nullptr;
        std::free(error);
    }
    ~MiddleButtonHolder() { xcb_disconnect(connection_); }
    MiddleButtonHolder(const MiddleButtonHolder&) = delete;
    MiddleButtonHolder& operator=(const MiddleButtonHolder&) = delete;

    bool holds() const { return holds_; }
    void letGo() {
        xcb_ungrab_button(connection_, XCB_BUTTON_INDEX_2, root_, XCB_MOD_MASK_ANY);
        // A round trip: the server has let go before the next stage asks.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        holds_ = false;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool holds_ = false;
};

class X11StageGestureRefusalTest : public X11SessionFixture<XTestSession::WindowManager::openbox> {
protected:
    // What the log said over one latch and its stop.
    std::string logOfOneStage(const TestWindow& window) {
        ::testing::internal::CaptureStdout();
        {
            X11StageDriver driver(desktop(), queue());
            EXPECT_TRUE(driver.latch(window.window(), 2.0));
            driver.stop();
        }
        return ::testing::internal::GetCapturedStdout();
    }
};

int gestureLines(const std::string& log) { return occurrences(log, kHeldLine) + occurrences(log, kFreedLine); }

TEST_F(X11StageGestureRefusalTest, HeldGesturesAreSaidOnceForEachChangeNotAtEveryStage) {
    TestWindow window(session(), {"--title", "refusals", "--geometry", "400x300+300+250"});
    ASSERT_NE(window.window(), 0u);
    // The window manager's own bindings, whatever they are here, are said at
    // most once, and not at the next stage.
    const std::string baseline = logOfOneStage(window);
    EXPECT_LE(gestureLines(baseline), 1) << baseline;
    ASSERT_EQ(baseline.find("middle button"), std::string::npos) << "the middle button is free at first";
    const std::string again = logOfOneStage(window);
    EXPECT_EQ(gestureLines(again), 0) << again;

    MiddleButtonHolder holder(session().display());
    ASSERT_TRUE(holder.holds()) << "the other client could not take the middle button";
    const std::string held = logOfOneStage(window);
    EXPECT_EQ(occurrences(held, kHeldLine), 1) << held;
    EXPECT_NE(held.find("middle button"), std::string::npos) << "the newly held gesture is named: " << held;
    const std::string heldAgain = logOfOneStage(window);
    EXPECT_EQ(gestureLines(heldAgain), 0) << "the same set is not said again: " << heldAgain;

    holder.letGo();
    const std::string freed = logOfOneStage(window);
    EXPECT_EQ(gestureLines(freed), 1) << freed;
    EXPECT_EQ(freed.find("middle button"), std::string::npos) << freed;
    const std::string after = logOfOneStage(window);
    EXPECT_EQ(gestureLines(after), 0) << after;
}

}  // namespace
}  // namespace vistrel::testing
