#pragma once

#include <functional>

#include <QObject>

namespace vistrel {
class ProductServices;
class VistrelStore;
}  // namespace vistrel

namespace vistrel::qt {

// Turns an observable object's will-change signal into one Qt signal after
// the change. The store notifies before it stores a value, so a view that
// re-read at once would see the old one; `changed` is emitted on a later turn
// of the event loop, once for any number of changes made in between.
// Unsubscribes when destroyed. Main thread only.
class QtChangeRelay final : public QObject {
    Q_OBJECT
public:
    using Unsubscribe = std::function<void()>;
    using Subscribe = std::function<Unsubscribe(std::function<void()> onWillChange)>;

    explicit QtChangeRelay(const Subscribe& subscribe, QObject* parent = nullptr);
    ~QtChangeRelay() override;
    QtChangeRelay(const QtChangeRelay&) = delete;
    QtChangeRelay& operator=(const QtChangeRelay&) = delete;

    static QtChangeRelay* forStore(VistrelStore& store, QObject* parent);
    static QtChangeRelay* forProductServices(ProductServices& coordinator, QObject* parent);

signals:
    void changed();

private:
    void willChange();

    Unsubscribe unsubscribe_;
    bool pending_ = false;
};

}  // namespace vistrel::qt
