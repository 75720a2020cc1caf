#include <X11/keysym.h>

#include <optional>

#include <gtest/gtest.h>

#include "FakeBoxSelectionPanels.hpp"
#include "FakePreferences.hpp"
#include "FakeToastPanels.hpp"
#include "PlatformScope.hpp"
#include "RecordingSpeechEngine.hpp"
#include "RecordingStageControl.hpp"
#include "StoreFixture.hpp"
#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "geometry/WindowTargeting.hpp"
#include "orchestration/LiveStageWiring.hpp"
#include "orchestration/VistrelCore.hpp"
#include "model/VistrelStore.hpp"
#include "x11/X11Applications.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11WindowControl.hpp"

namespace vistrel::testing {
namespace {

// The core's store and window targeting running on the real X11 backend.
template <XTestSession::WindowManager Manager, ServerVariant variant = ServerVariant::standard>
class StoreOnX11 : public X11SessionFixture<Manager, variant> {
protected:
    void SetUp() override {
        X11SessionFixture<Manager, variant>::SetUp();
        if (this->HasFatalFailure()) return;
        StoreFixture::resetSingletons();
        Platform platform = this->desktop().platform();
        platform.preferences = &prefs_;
        platform.speech = &speech_;
        platform.toastPanels = &toasts_;
        platform.boxSelectionPanels = &boxPanels_;
        scope_.emplace(platform);
    }
    void TearDown() override {
        store_.reset();
        StoreFixture::resetSingletons();
        scope_.reset();
    }

    VistrelStore& makeStore() {
        auto recording = std::make_unique<RecordingStageControl>();
        stage_ = recording.get();
        store_ = std::make_unique<VistrelCore>(Platform::current(), std::move(recording));
        return store_->store();
    }
    StageCommands& commands() { return store_->commands(); }
    WindowTargeting targeting() const { return windowTargetingOf(Platform::current()); }

    std::optional<Rect> serverFrame(std::uint32_t client) {
        auto frame = this->display().frameOf(client);
        auto g = frame ? this->display().outerGeometry(*frame) : std::nullopt;
        if (!g) return std::nullopt;
        return Rect{double((*g)[0]), double((*g)[1]), double((*g)[2]), double((*g)[3])};
    }

    // Waits until the window is decorated (wider than its client) and in
    // front, and puts the pointer in its middle; its frame then, if ever.
    std::optional<Rect> pointAtFrontWindow(std::uint32_t client, double clientWidth) {
        std::optional<Rect> frame;
        const bool ready = this->eventually([&] {
            frame = serverFrame(client);
            return frame && frame->width() > clientWidth && this->display().activeWindow() == client;
        });
        if (!ready) return std::nullopt;
        this->display().warpPointer(static_cast<int>(frame->midX()), static_cast<int>(frame->midY()));
        return frame;
    }

    FakePreferences prefs_;
    RecordingSpeechEngine speech_;
    FakeToastPanels toasts_;
    FakeBoxSelectionPanels boxPanels_;
    std::optional<PlatformScope> scope_;
    std::unique_ptr<VistrelCore> store_;
    RecordingStageControl* stage_ = nullptr;
};

using TargetingOnX11Test = StoreOnX11<XTestSession::WindowManager::none>;

TEST_F(TargetingOnX11Test, TargetingRulesHoldOnTheRealWindowList) {
    // Stacked front to back over the point (120, 120): notification, dock,
    // Vistrel's own window, an almost invisible one, one a pixel too narrow,
    // and the smallest eligible window.
    TestWindow exact(session(), {"--title", "exact", "--geometry", "90x60+100+100"});
    TestWindow narrow(session(), {"--title", "narrow", "--geometry", "89x60+100+100"});
    TestWindow faint(session(), {"--title", "faint", "--geometry", "300x300+50+50", "--opacity", "0.05"});
    TestWindow own(session(), {"--title", "stage", "--geometry", "300x300+50+50", "--class", "vistrel,Vistrel"});
    TestWindow dock(session(), {"--title", "dock", "--geometry", "300x300+50+50", "--type", "dock"});
    TestWindow note(session(), {"--title", "note", "--geometry", "300x300+50+50", "--type", "notification"});
    ASSERT_NE(note.window(), 0u);

    auto target = targeting().findTargetWindow(true, std::nullopt, Point{120, 120});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->windowID, exact.window());
    EXPECT_EQ(target->pid, exact.pid());
    EXPECT_EQ(target->title, "exact");
    EXPECT_EQ(target->globalBounds, Rect(100, 100, 90, 60));
    EXPECT_EQ(target->layer, 0);
    ASSERT_TRUE(target->axWindow);
    EXPECT_EQ(*target->axWindow, WindowElement{exact.window()});
    EXPECT_TRUE(target->isResizable);

    // Floating panels up to layer 20 own clicks; notifications (23) do not.
    EXPECT_EQ(targeting().findPIDUnderGlobalPoint({120, 120}), dock.pid());

    // Away from every window: the front-most eligible window of the preferred process.
    auto preferred = targeting().findTargetWindow(true, exact.pid(), Point{1500, 900});
    ASSERT_TRUE(preferred);
    EXPECT_EQ(preferred->windowID, exact.window());
}

using RemoteClientOnX11Test = StoreOnX11<XTestSession::WindowManager::openbox, ServerVariant::acceptsNetworkClients>;

// A program shown from another machine connects over the network: the
// server knows no process for it, and it may set no _NET_WM_PID. Its windows
// are targets all the same, each client under an owner of its own, named
// from WM_CLASS, and F3 latches the window rather than the whole screen.
TEST_F(RemoteClientOnX11Test, AWindowWhoseProcessNoOneKnowsIsATargetUnderItsClassName) {
    TestWindow other(session(), {"--title", "other remote", "--geometry", "300x200+1400+100", "--without-pid"},
                     TestWindow::Client::remote);
    TestWindow remote(session(), {"--title", "remote", "--geometry", "500x400+300+250", "--without-pid"},
                      TestWindow::Client::remote);
    ASSERT_NE(other.window(), 0u);
    ASSERT_NE(remote.window(), 0u);
    const std::optional<Rect> frame = pointAtFrontWindow(remote.window(), 500);
    ASSERT_TRUE(frame);

    const auto target = targeting().findTargetWindow(true, std::nullopt, frame->center());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->windowID, remote.window());
    EXPECT_EQ(target->title, "remote");
    EXPECT_EQ(target->ownerName, "VistrelTestWindow");
    EXPECT_GT(target->pid, 0) << "the stage passes input only to a window with an owner";
    EXPECT_NE(target->pid, remote.pid()) << "the server cannot know the process of a network client";
    // Clicks over it are its own, not another client's.
    EXPECT_EQ(targeting().findPIDUnderGlobalPoint(frame->center()), target->pid);
    const auto otherTarget = targeting().findTargetWindow(true, std::nullopt, Point{1550, 200});
    ASSERT_TRUE(otherTarget);
    EXPECT_EQ(otherTarget->windowID, other.window());
    EXPECT_NE(otherTarget->pid, target->pid);

    VistrelStore& store = makeStore();
    queue().runFor(0.15);  // past the toggle debounce
    commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
    ASSERT_EQ(stage_->callNames(), std::vector<std::string>{"start"});
    const auto& start = stage_->lastStart();
    EXPECT_FALSE(start.wholeDisplay);
    ASSERT_TRUE(start.target);
    EXPECT_EQ(start.target->windowID, remote.window());
    EXPECT_EQ(store.activeTargetLabel().find("Whole Screen"), std::string::npos) << store.activeTargetLabel();
}

using WithoutXTestOnX11Test = StoreOnX11<XTestSession::WindowManager::openbox, ServerVariant::withoutXTest>;

// A server without XTEST can neither pass clicks on nor move the pointer for
// the stage: the permission is off, named by the extension, and cannot be
// granted from here, so the request opens the help. Capture still works.
TEST_F(WithoutXTestOnX11Test, AccessibilityIsOffAndNamesTheMissingExtension) {
    EXPECT_FALSE(desktop().accessibility().isProcessTrusted());
    EXPECT_EQ(desktop().accessibility().missingForInput(), std::vector<std::string>{"XTEST"});
    EXPECT_TRUE(desktop().accessibility().missingForCapture().empty());

    VistrelStore& store = makeStore();
    commands().refreshPermissions();
    EXPECT_FALSE(store.hasAccessibility());
    EXPECT_EQ(store.accessibilityStatus().missing, "the X server lacks XTEST");
    EXPECT_FALSE(store.accessibilityStatus().canBeGranted);
    EXPECT_TRUE(store.hasScreenRecording());
}

using NativeZoomOnX11Test = StoreOnX11<XTestSession::WindowManager::openbox>;

struct NativeCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST_F(NativeZoomOnX11Test, HybridToggleFillsTheWorkAreaAndRestoresTheExactFrame) {
    TestWindow panel(session(), {"--title", "panel", "--type", "dock", "--geometry", "1920x30+0+0", "--strut-top", "30"});
    ASSERT_TRUE(eventually([&] { return desktop().screens().screens().front().visibleFrame.height() == 1050; }));
    VistrelStore& store = makeStore();
    store.setEngineMode(ZoomEngineMode::smartHybrid);
    const Rect workArea{0, 30, 1920, 1050};

    const NativeCase cases[] = {
        {"an ordinary window", {"--title", "editor", "--geometry", "500x400+300+250"}},
        {"a window that moves itself when resized", {"--title", "restless", "--geometry", "500x400+300+250",
                                                      "--move-on-resize", "41,17"}},
        // Its owner is found through the server, so it is a target like any other.
        {"a window without _NET_WM_PID", {"--title", "old toolkit", "--geometry", "500x400+300+250", "--without-pid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window(session(), c.arguments);
        ASSERT_NE(window.window(), 0u);
        const std::optional<Rect> before = pointAtFrontWindow(window.window(), 500);
        ASSERT_TRUE(before);

        queue().runFor(0.15);  // past the toggle debounce
        commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::bySettings);
        // The store reads right at once; the window settles afterwards.
        EXPECT_FALSE(store.stageActive());
        EXPECT_EQ(commands().savedNativeFrames().count(window.window()), 1u);
        EXPECT_TRUE(eventually([&] { return serverFrame(window.window()) == workArea; }));

        queue().runFor(0.15);
        commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::bySettings);
        EXPECT_EQ(commands().savedNativeFrames().count(window.window()), 0u);
        EXPECT_TRUE(eventually([&] { return serverFrame(window.window()) == before; }));
    }
    EXPECT_TRUE(stage_->calls.empty()) << "the optical stage was never needed";
}

// Toggles quicker than the window settles: each write lands after the one
// before it, and a zoom asked for while a restore is on its way saves the
// frame the restore is taking the window to, not wherever it is just then.
TEST_F(NativeZoomOnX11Test, TogglesFasterThanTheWindowSettlesEndWhereTheyBegan) {
    VistrelStore& store = makeStore();
    store.setEngineMode(ZoomEngineMode::smartHybrid);
    TestWindow window(session(), {"--title", "restless", "--geometry", "500x400+300+250", "--move-on-resize", "41,17"});
    ASSERT_NE(window.window(), 0u);
    const std::optional<Rect> before = pointAtFrontWindow(window.window(), 500);
    ASSERT_TRUE(before);
    for (int toggle = 0; toggle < 4; ++toggle) {
        queue().runFor(0.15);  // past the toggle debounce, well before the window settles
        commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::bySettings);
        EXPECT_EQ(commands().savedNativeFrames().count(window.window()), toggle % 2 == 0 ? 1u : 0u)
            << "toggle " << toggle;
    }
    ASSERT_TRUE(eventually([&] { return !commands().hasNativeFramesSettling(); }, 10.0));
    EXPECT_EQ(serverFrame(window.window()), before)
        << "the window ended at " << serverFrame(window.window()).value_or(Rect{}).minX() << ","
        << serverFrame(window.window()).value_or(Rect{}).minY();
    EXPECT_TRUE(stage_->calls.empty()) << "the optical stage was never needed";
}

TEST_F(NativeZoomOnX11Test, AFixedSizeWindowGoesOptical) {
    VistrelStore& store = makeStore();
    store.setEngineMode(ZoomEngineMode::smartHybrid);
    TestWindow window(session(), {"--title", "fixed", "--geometry", "400x300+600+300", "--fixed"});
    ASSERT_NE(window.window(), 0u);
    std::optional<Rect> before;
    ASSERT_TRUE(eventually([&] {
        before = serverFrame(window.window());
        return before && before->width() > 400;
    }));
    display().warpPointer(static_cast<int>(before->midX()), static_cast<int>(before->midY()));
    commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::bySettings);
    EXPECT_TRUE(store.stageActive());
    EXPECT_EQ(stage_->callNames(), std::vector<std::string>{"start"});
    EXPECT_EQ(serverFrame(window.window()), before);
}

TEST_F(NativeZoomOnX11Test, ActivatingAnotherApplicationUpdatesLastNonSelfPID) {
    makeStore();
    TestWindow first(session(), {"--title", "first"});
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == first.window(); }));
    TestWindow second(session(), {"--title", "second"});
    ASSERT_TRUE(eventually([&] { return commands().lastNonSelfPID() == second.pid(); }));
    ASSERT_TRUE(desktop().applications().activate(first.pid()));
    EXPECT_TRUE(eventually([&] { return commands().lastNonSelfPID() == first.pid(); }));
}

using DoubleTapOnX11Test = StoreOnX11<XTestSession::WindowManager::none>;

TEST_F(DoubleTapOnX11Test, DoubleTapOfControlTogglesWhileAnotherClientHoldsTheKeyboard) {
    VistrelStore& store = makeStore();
    store.setEngineMode(ZoomEngineMode::opticalStage);
    store.setDoubleTapCtrlEnabled(true);
    TestDisplay grabber(session().display());
    ASSERT_TRUE(grabber.grabKeyboard());

    // Control, C, Control: a key between the presses spoils the tap.
    display().tap({XK_Control_L});
    display().tap({XK_c});
    display().tap({XK_Control_L});
    queue().runFor(0.5);
    EXPECT_TRUE(stage_->calls.empty());

    display().tap({XK_Control_L});
    display().tap({XK_Control_L});
    EXPECT_TRUE(eventually([&] { return !stage_->calls.empty(); }, 2.0));
    EXPECT_EQ(stage_->callNames(), std::vector<std::string>{"start"});
    grabber.ungrabKeyboard();
}

}  // namespace
}  // namespace vistrel::testing
