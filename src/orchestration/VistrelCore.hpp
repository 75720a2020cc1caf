#pragma once

#include <functional>
#include <memory>

#include "geometry/WindowTargeting.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/HudAndSpeechCues.hpp"
#include "orchestration/StageCommands.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

struct Platform;

// One running application's state and commands: the store, the stage it
// drives and the commands over both, wired to the platform's desktop
// services, the toast panel, the screen reader's voice and the box selector.
//
// Main thread only. The stage is destroyed last, after the commands that use it.
class VistrelCore {
public:
    using StageFactory = std::function<std::unique_ptr<StageControl>()>;

    // The platform's pointers are borrowed and must outlive the core.
    VistrelCore(const Platform& platform, std::unique_ptr<StageControl> stage);
    VistrelCore(const VistrelCore&) = delete;
    VistrelCore& operator=(const VistrelCore&) = delete;

    VistrelStore& store() { return store_; }
    StageCommands& commands() { return commands_; }
    StageControl& stage() { return *stage_; }

    // The process-wide core, created on first use over the installed platform
    // with a stage from the factory that main sets before anything uses it.
    // The first use, not start-up, builds it, so a process that only hands a
    // request to a running instance never opens the preferences.
    static VistrelCore& shared();
    static bool sharedExists();
    // Also makes the toast read its setting from the shared store.
    static void configureShared(StageFactory stageFactory);
    // Runs once the shared core is built, or at once when it already is:
    // for the parts that only matter once there is a store, without
    // building it before its first use.
    static void whenShared(std::function<void(VistrelCore&)> then);
    // Tests only: forgets the shared instance (and its configuration).
    static void resetSharedForTesting();

private:
    std::unique_ptr<StageControl> stage_;
    WindowTargeting targeting_;
    HudAndSpeechCues cues_;
    VistrelStore store_;
    StageCommands commands_;
};

}  // namespace vistrel
