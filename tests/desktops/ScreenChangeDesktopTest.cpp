// The screen changing size under a running stage, as when a monitor is
// plugged in or out or set to another mode. Xvfb cannot change its screen,
// so the session's clients use a nested Xephyr in a resizable window: its
// window's new size becomes its screen's, through RandR. The stage ends
// with one line and a toast, hands the desktop back, and the next latch
// works on the new screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GridWindow.hpp"
#include "LatchRepeatGuard.hpp"
#include "Polling.hpp"
#include "RunningApp.hpp"
#include "TestDisplay.hpp"
#include "VistrelWindowScan.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kEndedLine = "[Vistrel] The stage ended: the screen changed size";

struct ScreenSize {
    const char* name;
    int width;
    int height;
};

class ScreenChange : public ::testing::TestWithParam<ScreenSize> {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.resizableScreen = true;
        options.sessionBus = XTestSession::SessionBus::private_;
        session_ = std::make_unique<XTestSession>(options);
        if (!session_->isRunning()) return;
        display_ = std::make_unique<TestDisplay>(session_->display());
        app_ = std::make_unique<RunningApp>(*session_);
    }
    static void TearDownTestSuite() {
        app_.reset();
        display_.reset();
        session_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        ASSERT_TRUE(display_->isConnected());
        ASSERT_TRUE(app_->isRunning()) << app_->error();
    }

    static std::optional<bool> stageActive() {
        const auto status = app_->status();
        return status ? std::optional<bool>(status->stageActive) : std::nullopt;
    }
    static std::vector<int> rootSize() {
        const auto geometry = display_->outerGeometry(display_->root()).value_or(std::vector<int>{});
        return geometry.size() == 4 ? std::vector<int>{geometry[2], geometry[3]} : std::vector<int>{};
    }

    inline static std::unique_ptr<XTestSession> session_;
    inline static std::unique_ptr<TestDisplay> display_;
    inline static std::unique_ptr<RunningApp> app_;
};

TEST_P(ScreenChange, EndsTheStageCleanlyAndTheNextLatchWorksOnTheNewScreen) {
    const ScreenSize& size = GetParam();
    const std::size_t linesBefore = app_->linesHolding(kEndedLine).size();
    // A stage over the whole screen: nothing is latched.
    ASSERT_TRUE(app_->command({"zoom", "2"}));
    ASSERT_TRUE(waitFor([] { return stageActive() == true; }, 15.0)) << app_->log();
    // The zoom's own toast goes first, so the next one seen is the change's.
    waitFor([] { return !VistrelWindowScan::of(*display_).toast; }, 10.0);

    const auto changed = Clock::now();
    ASSERT_TRUE(session_->resizeScreen(size.width, size.height)) << "xdotool could not resize the nested server";
    ASSERT_TRUE(waitFor([&] { return rootSize() == std::vector<int>{size.width, size.height}; }, 10.0))
        << "the screen stayed " << ::testing::PrintToString(rootSize());
    bool toastSeen = false;
    const bool ended = waitFor(
        [&] {
            toastSeen = toastSeen || VistrelWindowScan::of(*display_).toast;
            return stageActive() == false;
        },
        10.0);
    std::cout << "[screen] " << size.name << " to " << size.width << "x" << size.height << ": the stage ended in "
              << std::chrono::duration<double>(Clock::now() - changed).count() << " s\n";
    ASSERT_TRUE(ended) << "the stage outlived the screen's change\n" << app_->log();
    EXPECT_EQ(app_->linesHolding(kEndedLine).size(), linesBefore + 1) << app_->log();
    EXPECT_TRUE(toastSeen || waitFor([] { return VistrelWindowScan::of(*display_).toast; }, 5.0))
        << "no toast said the stage ended";
    EXPECT_FALSE(VistrelWindowScan::of(*display_).anyPanel()) << "a stage panel stayed on the screen";
    EXPECT_TRUE(display_->grabPointer()) << "the pointer is still held";
    display_->ungrabPointer();
    EXPECT_TRUE(display_->grabKeyboard()) << "the keyboard is still held";
    display_->ungrabKeyboard();

    // The next latch, on a window of the new screen.
    GridWindow window(*session_, {"--geometry", "360x240+200+150"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitFor([&] { return display_->frameOf(window.window()).has_value(); }, 10.0));
    display_->warpPointer(380, 270);
    display_->sync();
    display_->tap({XK_F3});
    EXPECT_TRUE(waitFor([] { return stageActive() == true; }, 15.0)) << "F3 did not latch\n" << app_->log();
    display_->tap({XK_Escape});
    EXPECT_TRUE(waitFor([] { return stageActive() == false; }, 10.0)) << "Escape did not end the stage";
    std::this_thread::sleep_for(kLatchRepeatGuard);
}

// The nested screen starts at three quarters of the host's 1920x1080.
const ScreenSize kSizes[] = {
    {"grown", 1600, 900},
    {"shrunk", 1024, 640},
};

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenChange, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::testing
