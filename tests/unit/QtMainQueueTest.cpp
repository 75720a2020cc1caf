// The Qt-backed main queue, on a real QCoreApplication event loop.
#ifdef VISTREL_TEST_QT

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/QtMainQueue.hpp"

namespace vistrel {
namespace {

// Each test gets its own application object and queue. Nothing posted runs until the test drives
// the event loop through runUntil or runFor, so the test thread acts as the main thread.
class QtMainQueueTest : public ::testing::Test {
protected:
    // Runs the event loop until the condition holds or the time-out passes.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The 20 caps one pass in milliseconds, so a steady stream of events cannot keep the
            // condition and the deadline from being checked.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
    // The condition never holds, so this spends the full time in the loop. It serves to show that
    // something does not happen.
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    // QCoreApplication keeps references to argc and argv, so these members are declared before it
    // and outlive it.
    int argc = 1;
    char name[16] = "unit_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    // Declared after application and so destroyed before it. The pointer lets a test end the queue
    // early.
    std::unique_ptr<QtMainQueue> queue = std::make_unique<QtMainQueue>();
    std::vector<std::string> ran;
};

TEST_F(QtMainQueueTest, AsyncRunsLaterInSubmissionOrder) {
    for (const char* name : {"a", "b", "c"}) queue->async([this, name] { ran.push_back(name); });
    EXPECT_TRUE(ran.empty()) << "async must never run inline";
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(QtMainQueueTest, WorkFromAnotherThreadRunsOnTheMainThread) {
    // Each flag starts at the wrong answer, so passing requires the worker or the task to have set
    // it.
    std::atomic<bool> workerSawMain = true;
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> ranAfterOnMain = false;
    std::thread worker([&] {
        workerSawMain = queue->isMainThread();
        queue->async([&] { ranOnMain = queue->isMainThread(); });
        queue->asyncAfter(0.01, [&] { ranAfterOnMain = queue->isMainThread(); });
    });
    // The event loop is not running yet, so posting has to return without waiting for the main
    // thread, or this join would hang.
    worker.join();
    EXPECT_TRUE(queue->isMainThread());
    EXPECT_FALSE(workerSawMain);
    ASSERT_TRUE(runUntil([&] { return ranOnMain && ranAfterOnMain; }));
}

// A task can hold the last reference to something that must go on the main
// thread, such as a worker queue that cannot join its own thread. Posted from
// a worker while the main thread is busy taking tasks, each must still be
// released on the main thread, not by the poster once the task has run.
TEST_F(QtMainQueueTest, WorkPostedFromAnotherThreadIsReleasedOnTheMainThread) {
    struct Token {
        Token(QtMainQueue& queue, std::atomic<int>& releasedElsewhere) : queue(queue), released(releasedElsewhere) {}
        ~Token() {
            if (!queue.isMainThread()) ++released;
        }
        QtMainQueue& queue;
        std::atomic<int>& released;
    };
    constexpr int kTasks = 3000;
    std::atomic<int> releasedElsewhere = 0;
    std::atomic<int> done = 0;
    std::thread worker([&] {
        for (int i = 0; i < kTasks; ++i) {
            auto token = std::make_shared<Token>(*queue, releasedElsewhere);
            // Moving the token leaves the task as its sole owner; a copy would let the worker drop
            // the last reference itself.
            queue->async([token = std::move(token), &done] { ++done; });
        }
    });
    // Runs tasks while the worker is still posting, which is when the two threads can compete over
    // releasing a task.
    const bool allRan = runUntil([&] { return done.load() == kTasks; }, 60.0);
    worker.join();
    // Checked after the join: returning earlier would destroy a joinable thread and end the
    // program.
    ASSERT_TRUE(allRan);
    EXPECT_EQ(releasedElsewhere.load(), 0);
}

TEST_F(QtMainQueueTest, DelayedWorkRunsInDueOrderAndNotBeforeItsTime) {
    const double start = queue->now();
    double lateRanAt = 0;
    // Submitted in the reverse of the expected order, so due time and not submission decides.
    queue->asyncAfter(0.2, [&] {
        lateRanAt = queue->now();
        ran.push_back("late");
    });
    queue->asyncAfter(0.05, [&] { ran.push_back("early"); });
    queue->async([&] { ran.push_back("now"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "late"}));
    // Allows 2 ms of rounding, so 0.198 s still passes.
    EXPECT_GE(lateRanAt - start, 0.2 - 0.002);
}

TEST_F(QtMainQueueTest, CancelledWorkNeverRunsAndCancellingTwiceOrLateIsHarmless) {
    auto cancelled = queue->asyncAfter(0.02, [&] { ran.push_back("cancelled"); });
    auto kept = queue->asyncAfter(0.04, [&] { ran.push_back("kept"); });
    cancelled->cancel();
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(kept->isCancelled());
    ASSERT_TRUE(runUntil([&] { return !ran.empty(); }));
    // The cancelled task was due before the kept one; the extra 0.1 s shows that it is not merely
    // late.
    runFor(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
    kept->cancel();  // after it ran: nothing to undo
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
}

TEST_F(QtMainQueueTest, WorkWhoseHandleWasDroppedStillRuns) {
    queue->asyncAfter(0.01, [&] { ran.push_back("fire-and-forget"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 1; }));
}

TEST_F(QtMainQueueTest, WorkPendingWhenTheQueueGoesIsDropped) {
    queue->async([&] { ran.push_back("posted"); });
    queue->asyncAfter(0.01, [&] { ran.push_back("timed"); });
    // Destroys the queue with one posted and one timed task outstanding. The loop then runs well
    // past 0.01 s, giving both the chance to appear.
    queue.reset();
    runFor(0.1);
    EXPECT_TRUE(ran.empty());
}

TEST_F(QtMainQueueTest, ClockIsMonotonicSeconds) {
    const double first = queue->now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double second = queue->now();
    EXPECT_GE(first, 0.0);
    // The sleep lasts at least 20 ms; one millisecond is left for rounding in the queue's clock.
    EXPECT_GE(second - first, 0.019);
}

}  // namespace
}  // namespace vistrel

#endif  // VISTREL_TEST_QT
