#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vistrel {

// One named worker thread that runs tasks one after another in submission
// order. The capture and render queues of the stage are serial queues.
// Destruction runs the tasks already queued, then joins the thread.
class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Callable from any thread, including the queue's own.
    void async(Task task);
    // Blocks until every task submitted before this call has run.
    // Must not be called from the queue's own thread.
    void waitUntilIdle();
    // True when called from a task running on this queue.
    bool isCurrent() const;
    const std::string& name() const { return name_; }

private:
    void run();

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vistrel
