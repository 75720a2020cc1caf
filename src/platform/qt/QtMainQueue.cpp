#include "QtMainQueue.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vistrel {

// Cancellation only marks the handle: the timer still fires, finds the mark
// and does nothing. That keeps cancel() safe from any thread without
// touching a timer that belongs to the main thread.
class QtMainQueue::Handle final : public ScheduledWork {
public:
    void cancel() override { cancelled_.store(true); }
    bool isCancelled() const override { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_ = false;
};

namespace {

QEvent::Type runTaskEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

class QtMainQueue::Receiver final : public QObject {
public:
    explicit Receiver(QtMainQueue& queue) : queue_(queue) {}

    bool event(QEvent* event) override {
        if (queue_.runTaskFor(*event)) return true;
        return QObject::event(event);
    }

private:
    QtMainQueue& queue_;
};

QtMainQueue::QtMainQueue() : receiver_(std::make_unique<Receiver>(*this)) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(Task fn) {
    // One event per task, both in first-in first-out order, so the n-th event
    // runs the n-th task and tasks keep their place among the toolkit's events.
    // The event is made under the lock and read under it on the main thread,
    // so its memory changes hands through the same mutex as the task.
    std::unique_ptr<QEvent> nudge;
    {
        const std::lock_guard lock(pendingLock_);
        pending_.push_back(std::move(fn));
        nudge = std::make_unique<QEvent>(runTaskEventType());
    }
    QCoreApplication::postEvent(receiver_.get(), nudge.release());
}

bool QtMainQueue::runTaskFor(const QEvent& event) {
    Task task;
    {
        const std::lock_guard lock(pendingLock_);
        if (event.type() != runTaskEventType()) return false;
        if (pending_.empty()) return true;
        task = std::move(pending_.front());
        pending_.pop_front();
    }
    // Runs outside the lock: a task may post more work.
    task();
    return true;
}

std::shared_ptr<ScheduledWork> QtMainQueue::asyncAfter(double seconds, Task fn) {
    auto handle = std::make_shared<Handle>();
    // Timers can only be started on the thread that owns them, so the timer
    // is started from a posted task; the delay counts from this call.
    const double due = now() + std::max(0.0, seconds);
    std::weak_ptr<Handle> weak = handle;
    QObject* receiver = receiver_.get();
    async([this, receiver, due, weak, fn = std::move(fn)]() mutable {
        const double remaining = std::max(0.0, due - now());
        const auto milliseconds = static_cast<int>(std::ceil(remaining * 1000.0));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, receiver, [weak, fn = std::move(fn)] {
            const auto handle = weak.lock();
            if (handle && handle->isCancelled()) return;
            fn();
        });
    });
    return handle;
}

double QtMainQueue::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool QtMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace vistrel
