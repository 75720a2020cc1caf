#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "geometry/Rect.hpp"
#include "platform/ScreenInfo.hpp"
#include "platform/StageWindowLevel.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class BoxSelectionModel;
class BoxSelectionPanel;

// Owns the one interactive box selection: a dimmed full-screen overlay on one
// screen where the user drags out a rectangle. One process-wide instance;
// main thread only.
class BoxZoomSelector {
public:
    // Above the stage canvas and the corner pill, below the toast.
    static constexpr StageWindowLevel windowLevel = StageWindowLevel::boxOverlay;

    using SelectHandler = std::function<void(const Rect& globalRect)>;
    using CancelHandler = std::function<void()>;

    static BoxZoomSelector& shared();
    // Drops the process-wide instance (closing any open overlay) so the next
    // shared() builds a fresh one. Tests only.
    static void resetSharedForTesting();

    // True from begin until the selection ends or is cancelled. The stage's
    // input interception leaves all input alone while it is set.
    static bool isBoxSelectionActive();

    BoxZoomSelector();
    ~BoxZoomSelector();
    BoxZoomSelector(const BoxZoomSelector&) = delete;
    BoxZoomSelector& operator=(const BoxZoomSelector&) = delete;

    // Covers the screen with the overlay, closing any previous one first. The
    // result arrives later on the main thread through exactly one of the
    // callbacks (a rectangle in global top-left coordinates, or a cancellation),
    // always after the overlay is gone. Where the desktop cannot show the
    // overlay, the cancellation arrives on the next turn of the main queue.
    void begin(const ScreenInfo& screen, SelectHandler onSelect, CancelHandler onCancel);
    // Closes any open overlay without calling either callback. `silent` is
    // accepted for callers that state it; both forms do the same.
    void cancel(bool silent = true);
    bool isActive() const;

private:
    struct Session;

    void redraw();
    void reportUnavailable(CancelHandler onCancel);
    // Closed panels are destroyed on a later turn of the main queue, never
    // inside the event that closed them.
    void retire(std::shared_ptr<Session> session);

    std::shared_ptr<Session> session_;
    std::vector<std::shared_ptr<Session>> retiredWithoutQueue_;
    // Watched by the overlay's callbacks, so they skip a selector that is gone.
    LifetimeToken lifetime_;
};

}  // namespace vistrel
