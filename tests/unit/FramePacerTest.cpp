#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "platform/FramePacer.hpp"

namespace vistrel {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr auto kInterval = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / 60));
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

// Runs a source asking for a frame every `period` through the pacer; each
// request is noticed a little late, and a held frame goes at the pacer's
// earliest time plus a wake-up delay. Returns each frame's delay behind its
// request.
std::vector<Clock::duration> run(FramePacer& pacer, Clock::duration period, int requests,
                                 const std::function<Clock::duration()>& lateness) {
    std::vector<Clock::duration> delays;
    for (int i = 0; i < requests; ++i) {
        const Clock::time_point request = kStart + period * i + lateness();
        Clock::time_point at = request;
        if (pacer.earliestNext() > request) at = pacer.earliestNext() + lateness();
        pacer.frameWent(at);
        delays.push_back(at - request);
    }
    return delays;
}

TEST(FramePacer, FirstFrameAndFramesAfterAPauseGoAtOnce) {
    FramePacer pacer(kInterval);
    EXPECT_LE(pacer.earliestNext(), kStart);
    pacer.frameWent(kStart);
    EXPECT_GT(pacer.earliestNext(), kStart + milliseconds(1)) << "a second frame right away is held";
    pacer.frameWent(kStart + std::chrono::seconds(2));
    EXPECT_LE(pacer.earliestNext(), kStart + std::chrono::seconds(2) + kInterval);
    EXPECT_GE(pacer.earliestNext(), kStart + std::chrono::seconds(2) + kInterval * 3 / 4)
        << "a pause earns no burst of frames";
}

TEST(FramePacer, ASourceAtTheIntervalWithLateWakeUpsDoesNotDriftBehind) {
    // Requests are noticed and held frames wake 50-300 µs late, as on a real
    // thread; spacing by the actual time of the last frame would add each
    // such delay for good.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> late(50, 300);
    FramePacer pacer(kInterval);
    const auto delays = run(pacer, kInterval, 600, [&] { return microseconds(late(random)); });
    for (std::size_t i = 0; i < delays.size(); ++i) {
        ASSERT_LT(delays[i], milliseconds(1)) << "frame " << i;
    }
}

TEST(FramePacer, ASourceAtTheIntervalWinsBackTheDelayOfAnExtraFrame) {
    // A repaint split in two: its second half comes 1 ms after the first and
    // takes a frame of its own, which puts the schedule 1 ms + an interval
    // ahead of the source's next repaint.
    FramePacer pacer(kInterval);
    pacer.frameWent(kStart);
    const Clock::time_point extra = std::max(kStart + milliseconds(1), pacer.earliestNext());
    pacer.frameWent(kStart + milliseconds(1));
    std::vector<Clock::duration> delays;
    for (int i = 1; i <= 120; ++i) {
        const Clock::time_point request = kStart + kInterval * i;
        const Clock::time_point at = std::max(request, pacer.earliestNext());
        pacer.frameWent(request);
        delays.push_back(at - request);
    }
    EXPECT_GT(extra, kStart + milliseconds(1)) << "the extra frame itself is held";
    EXPECT_GT(delays.front(), milliseconds(5)) << "the next repaints are held at first";
    EXPECT_EQ(delays.back(), Clock::duration::zero()) << "within two seconds they go at once again";
}

TEST(FramePacer, KeepsFastSourcesToAboutOneFramePerInterval) {
    struct Case {
        const char* name;
        Clock::duration period;
    };
    const Case cases[] = {
        {"every millisecond", milliseconds(1)},
        {"at 100 per second", milliseconds(10)},
        {"just faster than the interval", kInterval - microseconds(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(kInterval);
        std::vector<Clock::time_point> frames;
        Clock::time_point nextRequest = kStart;
        // Requests keep coming at their period; a held one is taken at the
        // pacer's earliest time (newer requests fold into it).
        for (int i = 0; i < 2000; ++i) {
            const Clock::time_point at = std::max(nextRequest, pacer.earliestNext());
            pacer.frameWent(at);
            frames.push_back(at);
            while (nextRequest <= at) nextRequest += c.period;
        }
        const double spanSeconds = std::chrono::duration<double>(frames.back() - frames.front()).count();
        EXPECT_LE(frames.size() - 1, static_cast<std::size_t>(spanSeconds * 60.0 * 64.0 / 63.0) + 1);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            ASSERT_GE(frames[i] - frames[i - 1], kInterval * 3 / 4) << "frame " << i;
        }
    }
}

TEST(FramePacer, AZeroIntervalHoldsNothingBack) {
    FramePacer pacer;
    pacer.frameWent(kStart);
    EXPECT_LE(pacer.earliestNext(), kStart);
}

}  // namespace
}  // namespace vistrel
