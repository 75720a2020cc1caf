#include "overlays/BoxZoomSelector.hpp"

#include <atomic>

#include "geometry/DesktopCoords.hpp"
#include "overlays/BoxSelectionModel.hpp"
#include "platform/BoxSelectionPanel.hpp"
#include "platform/BoxSelectionPanelFactory.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

struct BoxZoomSelector::Session {
    std::unique_ptr<BoxSelectionModel> model;
    std::unique_ptr<BoxSelectionPanel> panel;
};

namespace {

// Written on the main thread; an input backend may read it from its own thread.
std::atomic<bool> boxSelectionActive{false};

std::unique_ptr<BoxZoomSelector>& sharedSlot() {
    static std::unique_ptr<BoxZoomSelector> instance;
    return instance;
}

}  // namespace

BoxZoomSelector& BoxZoomSelector::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<BoxZoomSelector>();
    return *slot;
}

void BoxZoomSelector::resetSharedForTesting() {
    sharedSlot().reset();
    boxSelectionActive.store(false);
}

bool BoxZoomSelector::isBoxSelectionActive() { return boxSelectionActive.load(); }

BoxZoomSelector::BoxZoomSelector() = default;

BoxZoomSelector::~BoxZoomSelector() { cancel(true); }

bool BoxZoomSelector::isActive() const { return session_ != nullptr; }

void BoxZoomSelector::begin(const ScreenInfo& screen, SelectHandler onSelect, CancelHandler onCancel) {
    cancel(true);
    const Platform& platform = Platform::current();
    if (!platform.boxSelectionPanels) {
        reportUnavailable(std::move(onCancel));
        return;
    }
    boxSelectionActive.store(true);

    auto session = std::make_shared<Session>();
    const Rect frame = screen.frame;
    const double primaryHeight =
        DesktopCoords::primaryScreenHeight(DesktopCoords::orNoScreens(Platform::current().screens));
    session->model = std::make_unique<BoxSelectionModel>(Size{frame.width(), frame.height()},
                                                         DesktopCoords::globalRectFromBottomLeft(frame, primaryHeight));
    const LifetimeToken::Watch alive = lifetime_.watch();
    // The overlay is closed before the caller's code runs. The callbacks are
    // moved into locals first, because closing may destroy the model that
    // holds these wrappers.
    session->model->onSelectGlobalRect = [this, alive, onSelect](const Rect& globalRect) {
        auto handler = onSelect;
        if (!alive.expired()) cancel(true);
        if (handler) handler(globalRect);
    };
    session->model->onCancel = [this, alive, onCancel] {
        auto handler = onCancel;
        if (!alive.expired()) cancel(true);
        if (handler) handler();
    };
    session->model->onNeedsDisplay = [this, alive] {
        if (!alive.expired()) redraw();
    };
    session->panel = platform.boxSelectionPanels->makeBoxSelectionPanel(*session->model);
    if (!session->panel) {
        boxSelectionActive.store(false);
        reportUnavailable(std::move(onCancel));
        return;
    }
    session->panel->show(frame, windowLevel);
    session->panel->pushCrosshairCursor();
    session_ = std::move(session);
    redraw();
}

void BoxZoomSelector::cancel(bool /*silent*/) {
    boxSelectionActive.store(false);
    if (!session_) return;
    auto closing = std::move(session_);
    session_.reset();
    closing->panel->popCursor();
    closing->panel->close();
    retire(std::move(closing));
}

void BoxZoomSelector::redraw() {
    if (!session_) return;
    BoxSelectionPanel& panel = *session_->panel;
    panel.redraw(session_->model->drawing(
        [&panel](const std::string& text, double fontSize) { return panel.measureLabelText(text, fontSize); }));
}

void BoxZoomSelector::reportUnavailable(CancelHandler onCancel) {
    // Without an overlay the user cannot select anything. Leaving the active
    // flag set would freeze the stage's input handling, so this is a
    // cancellation, delivered on a later turn as a real one would be.
    if (!onCancel) return;
    if (MainQueue* queue = Platform::current().mainQueue) queue->async(std::move(onCancel));
    else onCancel();
}

void BoxZoomSelector::retire(std::shared_ptr<Session> session) {
    if (MainQueue* queue = Platform::current().mainQueue) {
        queue->async([session] {});
    } else {
        retiredWithoutQueue_.push_back(std::move(session));
    }
}

}  // namespace vistrel
