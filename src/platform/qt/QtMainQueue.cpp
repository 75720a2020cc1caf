#include "QtMainQueue.hpp"

#include <QMetaObject>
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

QtMainQueue::QtMainQueue() : receiver_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(Task fn) {
    // Qt drops its last reference to a posted functor on whichever thread
    // lets go last, which can be the poster once the main thread has run it.
    // A task may hold the last reference to something that must go on the
    // main thread (a worker queue cannot join its own thread), so the task is
    // moved out and destroyed on the main thread as it runs; the poster is
    // left an empty shell.
    auto task = std::make_shared<Task>(std::move(fn));
    QMetaObject::invokeMethod(
        receiver_.get(),
        [task] {
            const Task run = std::move(*task);
            run();
        },
        Qt::QueuedConnection);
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
