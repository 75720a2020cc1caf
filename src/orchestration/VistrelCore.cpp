/*
 * Builds the process-wide core on first use and wires the command layer to the desktop services,
 * the stage and the box selector. One function-local state holds the instance, the stage factory
 * and the callbacks waiting for a core. The factory has to be set before the first call that
 * builds the core, since construction rejects a null stage. Once an instance exists, later
 * callbacks run at once and the factory is no longer consulted.
 */
#include "orchestration/VistrelCore.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include "orchestration/LiveStageWiring.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/Platform.hpp"
#include "services/ProductServices.hpp"

namespace vistrel {

namespace {

struct SharedCoreState {
    std::unique_ptr<VistrelCore> instance;
    VistrelCore::StageFactory stageFactory;
    std::vector<std::function<void(VistrelCore&)>> whenBuilt;
};

SharedCoreState& sharedState() {
    static SharedCoreState state;
    return state;
}

StageCommands::Services commandServices(const Platform& platform, VistrelStore& store, StageControl& stage,
                                        StageCues& cues, WindowTargeting& targeting) {
    StageCommands::Services services;
    services.store = &store;
    services.stage = &stage;
    services.mainQueue = platform.mainQueue;
    services.cues = &cues;
    services.targeting = &targeting;
    services.boxSelector = &BoxZoomSelector::shared();
    services.screens = platform.screens;
    services.applications = platform.applications;
    services.keyMonitors = platform.keyMonitors;
    services.accessibility = platform.accessibility;
    services.accessibilityBus = platform.accessibilityBus;
    services.openTroubleshooting = [] { ProductServices::shared().openTroubleshooting(); };
    return services;
}

StageControl& required(const std::unique_ptr<StageControl>& stage) {
    if (!stage) throw std::invalid_argument("VistrelCore needs a stage");
    return *stage;
}

}  // namespace

// Members initialise in declaration order, so the commands come last and receive addresses of
// members already built. The null check must read stage_, because the parameter has been moved
// from by then.
VistrelCore::VistrelCore(const Platform& platform, std::unique_ptr<StageControl> stage)
    : stage_(std::move(stage)),
      targeting_(windowTargetingOf(platform)),
      store_({platform.preferences}),
      commands_(commandServices(platform, store_, required(stage_), cues_, targeting_)) {}

VistrelCore& VistrelCore::shared() {
    auto& state = sharedState();
    if (!state.instance) {
        std::unique_ptr<StageControl> stage = state.stageFactory ? state.stageFactory() : nullptr;
        state.instance = std::make_unique<VistrelCore>(Platform::current(), std::move(stage));
        // The instance is stored before this loop, so a callback may call shared() itself.
        // Emptying the list first means each callback runs once, and one that registers another
        // through whenShared has it run immediately.
        for (auto& then : std::exchange(state.whenBuilt, {})) then(*state.instance);
    }
    return *state.instance;
}

bool VistrelCore::sharedExists() { return sharedState().instance != nullptr; }

void VistrelCore::configureShared(StageFactory stageFactory) {
    sharedState().stageFactory = std::move(stageFactory);
    // The reader looks the core up on each call, so reading the toast setting can itself build the
    // core.
    VistrelHUD::setToastSettingReader([] { return VistrelCore::shared().store().showToastNotifications(); });
}

void VistrelCore::whenShared(std::function<void(VistrelCore&)> then) {
    auto& state = sharedState();
    if (state.instance) {
        then(*state.instance);
        return;
    }
    state.whenBuilt.push_back(std::move(then));
}

void VistrelCore::resetSharedForTesting() {
    auto& state = sharedState();
    state.instance.reset();
    state.stageFactory = nullptr;
    state.whenBuilt.clear();
}

}  // namespace vistrel
