#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/MainQueue.hpp"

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

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::thread::id mainThread_ = std::this_thread::get_id();
    // Every posted task is addressed to this object, so deleting it discards
    // whatever is still queued.
    std::unique_ptr<QObject> receiver_;
};

}  // namespace vistrel
