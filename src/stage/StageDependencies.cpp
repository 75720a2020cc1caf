/*
 * Copies the borrowed service pointers out of the platform record; the three desktop queries and
 * the toast stay unset for the stage's owner to fill in.
 */
#include "stage/StageDependencies.hpp"

#include "platform/Platform.hpp"

namespace vistrel {

StageDependencies StageDependencies::fromPlatform(const Platform& platform) {
    StageDependencies deps;
    deps.mainQueue = platform.mainQueue;
    deps.screens = platform.screens;
    deps.capture = platform.capture;
    deps.panels = platform.stagePanels;
    deps.applications = platform.applications;
    deps.accessibility = platform.accessibility;
    deps.inputHook = platform.stageInput;
    return deps;
}

}  // namespace vistrel
