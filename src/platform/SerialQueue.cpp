/*
 * Callers append tasks to a deque under one mutex, and a single worker takes them from the front,
 * sleeping on wake_ until work or shutdown and signalling idle_ once drained.
 */
#include "platform/SerialQueue.hpp"

#include <pthread.h>

namespace vistrel {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    worker_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        // Set under the mutex, or the worker could miss it between checking and sleeping.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // An empty deque is not enough: the last task has already left it while still running.
    idle_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == worker_.get_id();
}

void SerialQueue::run() {
    // Thread names are limited to 15 characters; keep the distinctive tail.
    const std::string shortName = name_.size() > 15 ? name_.substr(name_.size() - 15) : name_;
    // A 20-character name loses its first 5.
    pthread_setname_np(pthread_self(), shortName.c_str());

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return;  // stopping, and everything queued has run
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        // Unlocked so that the task itself can call async() without deadlock.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        if (tasks_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace vistrel
