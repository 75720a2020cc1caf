#include "model/VistrelStore.hpp"

#include <stdexcept>

#include "model/SettingsTable.hpp"
#include "platform/AccessibilityBus.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/KeyEventMonitors.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/PreferencesStore.hpp"
#include "platform/RunningApplication.hpp"
#include "overlays/VistrelHUD.hpp"
#include "services/ProductServices.hpp"
#include "services/StageProductMeta.hpp"

namespace vistrel {

namespace {

constexpr std::string_view kCompanionAppID = "com.velkan.ambient";

struct SharedStoreState {
    std::unique_ptr<VistrelStore> instance;
    VistrelStore::StageFactory stageFactory;
};

SharedStoreState& sharedState() {
    static SharedStoreState state;
    return state;
}

}  // namespace

// ---- construction ----------------------------------------------------------

VistrelStore::VistrelStore(Services services)
    : mainQueue_(services.mainQueue), preferences_(services.preferences), stage_(std::move(services.stage)) {
    if (!mainQueue_ || !preferences_ || !stage_) {
        throw std::invalid_argument("VistrelStore needs a main queue, preferences and a stage");
    }
    if (const DesktopAccessibility* ax = Platform::current().accessibility) {
        hasAccessibility_ = ax->isProcessTrusted();
        hasScreenRecording_ = ax->preflightScreenCapture();
    }
    loadPersistedSettings();
    installObservers();
    syncOverlayPrefs();
}

VistrelStore::~VistrelStore() = default;

VistrelStore& VistrelStore::shared() {
    auto& state = sharedState();
    if (!state.instance) {
        Services services;
        services.mainQueue = Platform::current().mainQueue;
        services.preferences = Platform::current().preferences;
        services.stage = state.stageFactory ? state.stageFactory() : nullptr;
        state.instance = std::make_unique<VistrelStore>(std::move(services));
    }
    return *state.instance;
}

bool VistrelStore::sharedExists() { return sharedState().instance != nullptr; }

void VistrelStore::configureShared(StageFactory stageFactory) {
    sharedState().stageFactory = std::move(stageFactory);
    VistrelHUD::setToastSettingReader([] { return VistrelStore::shared().showToastNotifications(); });
}

void VistrelStore::resetSharedForTesting() {
    auto& state = sharedState();
    state.instance.reset();
    state.stageFactory = nullptr;
}

void VistrelStore::loadPersistedSettings() {
    for (const SettingRow& row : settingsTable()) {
        switch (row.load) {
            case SettingLoadRule::modeRawValue:
                if (auto raw = preferences_->stringValue(row.key)) row.set(*this, PreferenceValue{*raw});
                break;
            case SettingLoadRule::zoomInRange:
                row.set(*this, PreferenceValue{preferences_->doubleValue(row.key)});
                break;
            case SettingLoadRule::flagIfStored:
                if (preferences_->hasObject(row.key)) row.set(*this, PreferenceValue{preferences_->boolValue(row.key)});
                break;
            case SettingLoadRule::flagAlways:
                row.set(*this, PreferenceValue{preferences_->boolValue(row.key)});
                break;
        }
    }
}

void VistrelStore::installObservers() {
    std::weak_ptr<VistrelStore*> weak = self_;
    if (DesktopApplications* apps = Platform::current().applications) {
        apps->observeActivations([weak](const RunningApplication& app) {
            if (auto self = weak.lock()) (*self)->noteActivation(app);
        });
    }
    // One flags-changed observer stands for both the global and the local
    // monitor: the desktop's raw key events already include Vistrel's own
    // windows, and two observers would see every Control press twice.
    if (KeyEventMonitors* monitors = Platform::current().keyMonitors) {
        monitors->observeFlagsChanged([weak](const KeyboardEvent& event) {
            if (auto self = weak.lock()) (*self)->handleModifierEvent(event.flags);
        });
        monitors->observeKeyDown([weak](const KeyboardEvent&) {
            if (auto self = weak.lock()) (*self)->noteKeyDown();
        });
    }
}

void VistrelStore::noteActivation(const RunningApplication& app) {
    const DesktopApplications* apps = Platform::current().applications;
    if (apps && app.pid == apps->ownPID()) return;
    if (app.appIdentifier && *app.appIdentifier == kCompanionAppID) return;
    lastNonSelfPID_ = app.pid;
}

// ---- change signal -----------------------------------------------------------

int VistrelStore::subscribe(Subscriber subscriber) {
    const int token = nextSubscriberToken_++;
    subscribers_.emplace(token, std::move(subscriber));
    return token;
}

void VistrelStore::unsubscribe(int token) { subscribers_.erase(token); }

void VistrelStore::notifyWillChange() {
    // Copied, so a subscriber may unsubscribe itself while being notified.
    const auto subscribers = subscribers_;
    for (const auto& [token, subscriber] : subscribers) subscriber();
}

// ---- persisted settings ------------------------------------------------------

void VistrelStore::persist(std::string_view property) {
    const SettingRow* row = findSetting(property);
    if (!row) return;
    std::visit([&](const auto& value) { preferences_->set(row->key, value); }, row->get(*this));
}

void VistrelStore::persistAndSync(std::string_view property) {
    persist(property);
    syncOverlayPrefs();
}

void VistrelStore::setEngineMode(ZoomEngineMode v) { assign(engineMode_, v, [&] { persist("engineMode"); }); }
void VistrelStore::setFitMode(ZoomFitMode v) { assign(fitMode_, v, [&] { persist("fitMode"); }); }
void VistrelStore::setPanMode(ZoomPanMode v) { assign(panMode_, v, [&] { persistAndSync("panMode"); }); }
void VistrelStore::setFilterMode(VisionFilterMode v) {
    assign(filterMode_, v, [&] { persistAndSync("filterMode"); });
}
void VistrelStore::setDefaultFullscreenZoom(double v) {
    assign(defaultFullscreenZoom_, v, [&] { persist("defaultFullscreenZoom"); });
}
void VistrelStore::setShowStageChrome(bool v) {
    assign(showStageChrome_, v, [&] { persistAndSync("showStageChrome"); });
}
void VistrelStore::setShowToastNotifications(bool v) {
    assign(showToastNotifications_, v, [&] { persist("showToastNotifications"); });
}
void VistrelStore::setLowVisionProfile(bool v) { assign(lowVisionProfile_, v, [&] { persist("lowVisionProfile"); }); }
void VistrelStore::setDoubleTapCtrlEnabled(bool v) {
    assign(doubleTapCtrlEnabled_, v, [&] { persist("doubleTapCtrlEnabled"); });
}
void VistrelStore::setSpokenCuesEnabled(bool v) {
    assign(spokenCuesEnabled_, v, [&] { persist("spokenCuesEnabled"); });
}
void VistrelStore::setCursorHaloEnabled(bool v) {
    assign(cursorHaloEnabled_, v, [&] { persistAndSync("cursorHaloEnabled"); });
}
void VistrelStore::setReadingRailEnabled(bool v) {
    assign(readingRailEnabled_, v, [&] { persistAndSync("readingRailEnabled"); });
}
void VistrelStore::setEscapeExitsStage(bool v) {
    assign(escapeExitsStage_, v, [&] { persistAndSync("escapeExitsStage"); });
}

// ---- runtime state -------------------------------------------------------------

void VistrelStore::setExtraZoom(double v) { assign(extraZoom_, v); }
void VistrelStore::setStageActive(bool v) { assign(stageActive_, v); }
void VistrelStore::setStageZoomBadgeText(std::string v) { assign(stageZoomBadgeText_, std::move(v)); }
void VistrelStore::setActiveTargetLabel(std::string v) { assign(activeTargetLabel_, std::move(v)); }
void VistrelStore::setStatusLine(std::string v) { assign(statusLine_, std::move(v)); }

// ---- permissions ---------------------------------------------------------------

void VistrelStore::refreshPermissions() {
    const Platform& platform = Platform::current();
    const DesktopAccessibility* ax = platform.accessibility;
    // A platform without an accessibility bus has no such switch to be off.
    const std::optional<bool> busEnabled =
        platform.accessibilityBus ? platform.accessibilityBus->isEnabled() : std::optional<bool>(true);
    const std::vector<std::string> missingForInput = ax ? ax->missingForInput() : std::vector<std::string>{};
    const std::vector<std::string> missingForCapture = ax ? ax->missingForCapture() : std::vector<std::string>{};
    assign(accessibilityStatus_, PermissionStatus::accessibility(missingForInput, busEnabled));
    assign(screenRecordingStatus_, PermissionStatus::screenRecording(missingForCapture));
    assign(hasAccessibility_, ax && ax->isProcessTrusted() && accessibilityStatus_.granted);
    assign(hasScreenRecording_, ax && ax->preflightScreenCapture() && screenRecordingStatus_.granted);
}

void VistrelStore::requestAccessibility() {
    refreshPermissions();
    if (hasAccessibility_) return;
    AccessibilityBus* bus = Platform::current().accessibilityBus;
    if (!accessibilityStatus_.canBeGranted || !bus) {
        if (DesktopAccessibility* ax = Platform::current().accessibility) ax->requestTrust();
        ProductServices::shared().openTroubleshooting();
        return;
    }
    const bool accepted = bus->enable();
    refreshPermissions();
    if (accessibilityStatus_.granted) {
        setStatusLine("Accessibility bus turned on: applications started from now on show their labels");
    } else {
        setStatusLine(std::string("Could not turn the accessibility bus on") +
                      (accepted ? ": it is still off" : ": the session bus refused"));
    }
}

void VistrelStore::requestScreenRecording() {
    if (DesktopAccessibility* ax = Platform::current().accessibility) ax->requestScreenCapture();
    refreshPermissions();
    if (!hasScreenRecording_) ProductServices::shared().openTroubleshooting();
}

// ---- status ----------------------------------------------------------------------

std::vector<std::pair<std::string, PreferenceValue>> VistrelStore::statusDictionary() const {
    std::vector<std::pair<std::string, PreferenceValue>> status{
        {"ok", true},
        {"product", std::string(StageProductMeta::productName)},
        {"version", std::string(StageProductMeta::version)},
        {"stageActive", stageActive_},
        {"target", activeTargetLabel_},
    };
    for (const SettingRow& row : settingsTable()) {
        if (row.statusKey.empty()) continue;
        status.emplace_back(std::string(row.statusKey), row.get(*this));
        // The live zoom sits right after the mode settings, before the numeric and flag settings.
        if (row.property == "filterMode") status.emplace_back("extraZoom", extraZoom_);
    }
    status.emplace_back("hasAccessibility", hasAccessibility_);
    status.emplace_back("hasScreenRecording", hasScreenRecording_);
    status.emplace_back("statusLine", statusLine_);
    return status;
}

double VistrelStore::now() const { return mainQueue_->now(); }

}  // namespace vistrel
