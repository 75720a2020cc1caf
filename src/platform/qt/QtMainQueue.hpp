#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MainQueue.hpp"

class QEvent;
class QObject;

namespace vistrel {

// The main queue of the running application: work goes to the Qt event loop
// of the thread that creates it (the GUI thread), so it runs between the
// toolkit's own events and never concurrently with them.
//
// Create it on the main thread after the QCoreApplication and destroy it
// before that. Work still queued when it goes is dropped, never run against
// a half-destroyed application. async and asyncAfter may be called from any
// thread; work submitted with the same due time runs in submission order.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void async(Task fn) override;
    std::shared_ptr<ScheduledWork> asyncAfter(double seconds, Task fn) override;
    double now() const override;
    bool isMainThread() const override;

private:
    class Handle;
    class Receiver;

    // For one of the receiver's events: whether it is a task's nudge, and if
    // so the oldest waiting task has been run.
    bool runTaskFor(const QEvent& event);

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::thread::id mainThread_ = std::this_thread::get_id();
    // Tasks wait here, not inside Qt's event queue: the hand-over from the
    // posting thread to the main thread then goes through a plain mutex, which
    // the thread checker sees (Qt's own queue locks with bare futexes), and
    // every task is moved out and destroyed on the main thread.
    std::mutex pendingLock_;
    std::deque<Task> pending_;
    // Each task posts one empty event to this object, which runs one task.
    // Deleting it discards the events still queued; it goes before the tasks.
    std::unique_ptr<QObject> receiver_;
};

}  // namespace vistrel
