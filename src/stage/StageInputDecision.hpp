#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Point.hpp"
#include "platform/StageInputAnswer.hpp"
#include "stage/StageTransformSnapshot.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// What the stage decided about one intercepted input event: the answer the
// input hook carries out (pass or consume, the posted copy, the zone), the
// change to write back into the snapshot, and the effects the stage performs.
// Nothing here has happened yet: LiveStageController writes the change back
// and carries the effects out, and the hook carries out the answer.
struct StageInputDecision {
    // The snapshot fields input moves, as the event leaves them: the drag and
    // hand-pan state, the held Space, the receivers of clicks, and the
    // visible source's origin, which pans move.
    struct SnapshotChange {
        bool isDraggingMouse = false;
        bool isSpacePanning = false;
        bool spaceHeld = false;
        bool spaceUsedForPan = false;
        Point lastPanScreenPt;
        std::int32_t targetPID = 0;
        std::int32_t activeClickPID = 0;
        Point visibleSourceOrigin;

        static SnapshotChange of(const StageTransformSnapshot& s) {
            return {s.isDraggingMouse, s.isSpacePanning,  s.spaceHeld,      s.spaceUsedForPan,
                    s.lastPanScreenPt, s.targetPID,       s.activeClickPID, s.visibleSourceRect.origin};
        }
        void applyTo(StageTransformSnapshot& s) const {
            s.isDraggingMouse = isDraggingMouse;
            s.isSpacePanning = isSpacePanning;
            s.spaceHeld = spaceHeld;
            s.spaceUsedForPan = spaceUsedForPan;
            s.lastPanScreenPt = lastPanScreenPt;
            s.targetPID = targetPID;
            s.activeClickPID = activeClickPID;
            s.visibleSourceRect.origin = visibleSourceOrigin;
        }
        friend bool operator==(const SnapshotChange&, const SnapshotChange&) = default;
    };
    // A wheel zoom, run on the main queue after the callback returns.
    struct Zoom {
        double multiplier = 1.0;
        Point anchorGlobal;
        friend bool operator==(const Zoom&, const Zoom&) = default;
    };
    // A halo/rail move, run on the main queue after the callback returns.
    struct CursorOverlay {
        Point pointInView;
        bool showHalo = false;
        bool showRail = false;
        friend bool operator==(const CursorOverlay&, const CursorOverlay&) = default;
    };

    StageInputAnswer answer;
    // Absent when the event changed none of the fields.
    std::optional<SnapshotChange> snapshotChange;
    bool reenableTap = false;
    // Above 0: a marked Space press and release go to this process (a tap of
    // Space that was not used for a pan).
    std::int32_t spaceReplayPID = 0;
    bool escapeExit = false;
    std::optional<Zoom> zoom;
    std::optional<CursorOverlay> cursorOverlay;
    // New uniforms to hand to the canvas now (the view was panned), built
    // from the snapshot as the change leaves it.
    std::optional<StageUniforms> publish;

    friend bool operator==(const StageInputDecision&, const StageInputDecision&) = default;
};

}  // namespace vistrel
