/*
 * Sets up a store for tests on top of fakes. The fakes are members, platformRecord() puts their
 * addresses into one Platform, and that record goes to the scope member. A test adds windows,
 * calls makeStore(), moves time with the queue, then reads the outcome from the recording members
 * or through spoken() and visibleToast(). State shared between tests is reset both before and
 * after each one.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "FakeBoxSelectionPanels.hpp"
#include "FakeDesktop.hpp"
#include "FakeKeyMonitors.hpp"
#include "FakePreferences.hpp"
#include "FakeToastPanels.hpp"
#include "PlatformScope.hpp"
#include "RecordingSpeechEngine.hpp"
#include "RecordingStageControl.hpp"
#include "RecordingUrlOpener.hpp"
#include "VirtualMainQueue.hpp"
#include "CoreHandle.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "overlays/VistrelHUD.hpp"
#include "services/ProductServices.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel::testing {

// A store on a fake 1920 x 1080 desktop with the virtual clock, real toast,
// speech and box-selection logic over recording fakes, and a recording stage.
// The clock starts well past zero so the first toggle is never debounced.
class StoreFixture : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the fakes and the scope already exist when
    // the singletons are reset.
    StoreFixture() {
        desktop.setScreens({FakeDesktop::screen(1920, 1080)});
        desktop.setOwnPID(1000);
        resetSingletons();
        queue.advance(10.0);
    }
    ~StoreFixture() override {
        // The store must go here, because the member fakes and the scope are destroyed only after
        // this body, and the core may still need them while it shuts down.
        store.reset();
        resetSingletons();
    }

public:
    static void resetSingletons() {
        VistrelHUD::resetSharedForTesting();
        VisionSpeechReader::resetSharedForTesting();
        BoxZoomSelector::resetSharedForTesting();
        ProductServices::resetSharedForTesting();
        // The reader that makeStore() installs captures the fixture's this pointer, so it must not
        // stay in place after the fixture has gone.
        VistrelHUD::setToastSettingReader(nullptr);
    }

protected:
    VistrelStore& makeStore() {
        auto recording = std::make_unique<RecordingStageControl>();
        // The raw pointer is taken before the move hands over ownership, so stage is for looking
        // only and must not be used once the core is gone.
        stage = recording.get();
        store.reset(std::make_unique<VistrelCore>(Platform::current(), std::move(recording)));
        // Testing store first makes the reader answer false while no core is held.
        VistrelHUD::setToastSettingReader([this] { return store && store->showToastNotifications(); });
        return *store;
    }
    StageCommands& commands() { return store.core().commands(); }

    // A resizable application window, in front of the others.
    void addWindow(std::uint32_t number, std::int32_t pid, std::string owner, Rect frame,
                                   std::string title = "") {
        FakeDesktop::Window w;
        w.number = number;
        w.pid = pid;
        w.owner = std::move(owner);
        w.title = std::move(title);
        w.frame = frame;
        desktop.addWindow(w);
    }

    // The texts spoken so far, in order.
    std::vector<std::string> spoken() const {
        std::vector<std::string> texts;
        for (const auto& call : speech.calls()) {
            if (call.kind == RecordingSpeechEngine::Call::Kind::speak) texts.push_back(call.text);
        }
        return texts;
    }
    // The text of the toast on screen, or "" when none shows.
    std::string visibleToast() const {
        // The count is checked first so that panel() is asked for only when a panel exists.
        if (toasts.panelCount() == 0 || !toasts.panel().visible) return "";
        return toasts.panel().text;
    }
    int toastsShown() const { return toasts.panelCount() == 0 ? 0 : toasts.panel().timesOrderedFront; }

    VirtualMainQueue queue;
    FakeDesktop desktop;
    FakeKeyMonitors monitors;
    FakePreferences prefs;
    FakeToastPanels toasts;
    RecordingSpeechEngine speech;
    FakeBoxSelectionPanels boxPanels;
    RecordingUrlOpener opener;
    // Declared after the fakes because platformRecord() uses them, and before store. Destruction
    // runs in reverse, so the scope ends while the fakes are still alive; keep this order when
    // adding members.
    PlatformScope scope{platformRecord()};
    RecordingStageControl* stage = nullptr;
    CoreHandle store;

private:
    Platform platformRecord() {
        Platform p = desktop.installInto({});
        p.mainQueue = &queue;
        p.keyMonitors = &monitors;
        p.preferences = &prefs;
        p.toastPanels = &toasts;
        p.speech = &speech;
        p.boxSelectionPanels = &boxPanels;
        p.urlOpener = &opener;
        return p;
    }
};

}  // namespace vistrel::testing
