/*
 * Passes a subscription's callback on as a queued Qt signal. The factories wrap the subscription
 * token into a function that undoes it, which the destructor calls. That function holds the store
 * or coordinator by reference, so either must outlive its relay.
 */
#include "controls/QtChangeRelay.hpp"

#include <QMetaObject>

#include "model/VistrelStore.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::qt {

QtChangeRelay::QtChangeRelay(const Subscribe& subscribe, QObject* parent) : QObject(parent) {
    unsubscribe_ = subscribe([this] { willChange(); });
}

QtChangeRelay::~QtChangeRelay() {
    if (unsubscribe_) unsubscribe_();
}

QtChangeRelay* QtChangeRelay::forStore(VistrelStore& store, QObject* parent) {
    return new QtChangeRelay(
        [&store](std::function<void()> onWillChange) -> Unsubscribe {
            const int token = store.subscribe(std::move(onWillChange));
            return [&store, token] { store.unsubscribe(token); };
        },
        parent);
}

QtChangeRelay* QtChangeRelay::forProductServices(ProductServices& coordinator, QObject* parent) {
    return new QtChangeRelay(
        [&coordinator](std::function<void()> onWillChange) -> Unsubscribe {
            const int token = coordinator.subscribe(std::move(onWillChange));
            return [&coordinator, token] { coordinator.unsubscribe(token); };
        },
        parent);
}

void QtChangeRelay::willChange() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal goes out, so a change made by a slot of changed queues a
            // new round instead of being lost.
            pending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

}  // namespace vistrel::qt
