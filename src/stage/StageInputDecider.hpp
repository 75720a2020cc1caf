#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "model/StageScalingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "platform/StageInputEvent.hpp"
#include "stage/StageInputDecision.hpp"
#include "stage/StageTransformSnapshot.hpp"

namespace vistrel {

// What the stage does with one intercepted input event, as a pure function of
// the stage as the event found it, the event, and three questions about the
// rest of the desktop. It changes nothing and performs nothing: the decision
// names the answer for the hook, the change to write back into the snapshot
// and the effects to run (see StageInputDecision).
//
// Any thread; it holds no lock and needs none, since the stage comes as a
// copy. The queries run on the caller's thread, during decide.
class StageInputDecider {
public:
    // The stage as the event found it: a copy of the snapshot and the flags
    // kept beside it.
    struct StageState {
        StageTransformSnapshot snapshot;
        VisionFilterMode filter = VisionFilterMode::normal;  // for the uniforms of a pan
        StageScalingMode scaling = StageScalingMode::smooth;  // likewise
        bool showHalo = false;
        bool showRail = false;
    };
    // The desktop around the stage. Each may be unset.
    struct Queries {
        // The process owning the window under a top-left point. Unset: none found.
        std::function<std::optional<std::int32_t>(Point globalPoint)> findPIDUnderGlobalPoint;
        // The companion overlay's visible windows, top-left. Unset: none.
        std::function<std::vector<Rect>()> visibleAmbientGlobalRects;
        // Whether the box-selection overlay is open. Unset: never.
        std::function<bool()> isBoxSelectionActive;
    };

    explicit StageInputDecider(Queries queries) : queries_(std::move(queries)) {}

    StageInputDecision decide(const StageState& stage, const StageInputEvent& event) const;

private:
    Queries queries_;
};

}  // namespace vistrel
