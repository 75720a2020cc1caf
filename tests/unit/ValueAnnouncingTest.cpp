/*
 * Plays scripted drags against ValueAnnouncing and checks which control values are spoken and when
 * they are read. Drag phases enter through the fake stage's observer, and the resulting reads land
 * in HeldReads, which keeps them open until the script answers them. Those answers then lead to
 * speech on the fake speech output. Time comes from the fake main queue and moves only when a
 * script advances it, so the read times can be compared as exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.hpp"
#include "orchestration/ValueAnnouncing.hpp"
#include "speech/ControlValueReader.hpp"

namespace vistrel::testing {
namespace {

// Keeps each read until the test answers it, as a recogniser that takes its
// time would, and notes when and where each was asked for.
class HeldReads final : public ControlValueReader {
public:
    // Holds a reference to the queue just to read its clock, so the queue has to outlive this
    // object.
    explicit HeldReads(const MainQueue& queue) : queue_(queue) {}
    // Never completes inside the call. The caller therefore has to cope with a read that stays
    // open while further drag steps arrive.
    void readValueAt(Point pointGlobal, std::int32_t pid, Completion completion) override {
        asked.push_back({pointGlobal, pid, queue_.now()});
        waiting_.push_back(std::move(completion));
    }
    std::size_t waiting() const { return waiting_.size(); }
    // Answers the oldest read still out.
    void answer(std::optional<std::string> value) {
        // This assertion ends only this function; the test goes on with its failure recorded, and
        // front() is not called on an empty queue.
        ASSERT_FALSE(waiting_.empty()) << "no read is out";
        // The completion is taken out and removed before it runs, because running it may start the
        // next read at once and so append to the same queue.
        Completion completion = std::move(waiting_.front());
        waiting_.pop_front();
        completion(std::move(value));
    }

    struct Asked {
        Point point;
        std::int32_t pid = 0;
        double at = 0.0;
    };
    // Grows with every read and keeps answered ones too, so it is the full history, while
    // waiting() counts only those still open.
    std::vector<Asked> asked;

private:
    const MainQueue& queue_;
    std::deque<Completion> waiting_;
};

// One line of a drag's script: a step of the drag at a time from its start,
// or the answer to the oldest read out.
struct Line {
    enum class Kind { press, move, release, answer, nothing } kind = Kind::nothing;
    // Seconds from the fixture's start, not from the line before.
    double at = 0.0;
    std::optional<std::string> value;
};
Line press(double at) { return {Line::Kind::press, at, {}}; }
Line move(double at) { return {Line::Kind::move, at, {}}; }
Line release(double at) { return {Line::Kind::release, at, {}}; }
Line answer(double at, std::optional<std::string> value) { return {Line::Kind::answer, at, std::move(value)}; }
// Lets the clock run to this time, so timers fall due.
Line idle(double at) { return {Line::Kind::nothing, at, {}}; }

class ValueAnnouncingTest : public StoreFixture {
protected:
    // Creates the store first, since the setting and the commands need it, then turns announcing
    // on and attaches. The start time is taken last, as the zero point of the scripts.
    ValueAnnouncingTest() {
        makeStore();
        store->setAnnounceValuesEnabled(true);
        announcing.attach(commands());
        start = queue.now();
    }

    // Plays the script; drag points move one point right at each step.
    void play(const std::vector<Line>& script) {
        for (const Line& line : script) {
            // Advances by what is still missing to the line's time. With a start of 10 and the
            // clock at 10.05, a line at 0.3 advances 0.25. The clamp at zero lets a line whose
            // time has already come play at once instead of turning the clock back.
            queue.advance(std::max(0.0, start + line.at - queue.now()));
            switch (line.kind) {
                case Line::Kind::press: tell(StageDrag::Phase::pressed); break;
                case Line::Kind::move: tell(StageDrag::Phase::moved); break;
                case Line::Kind::release: tell(StageDrag::Phase::released); break;
                case Line::Kind::answer: reads.answer(line.value); break;
                case Line::Kind::nothing: break;
            }
            // Runs the work that the step queued before the next line is played, so each line
            // meets a settled state.
            queue.runPending();
        }
    }
    void tell(StageDrag::Phase phase) {
        ASSERT_TRUE(stage->dragObserver) << "nobody listens to the stage's drags";
        // Moved before the call, so a first press is at x 501. Every step thus has a point of its
        // own, and a read shows by its x which step it belongs to.
        point.x += 1;
        stage->dragObserver(StageDrag{phase, point, 4242});
    }
    // From the script's start, to the millisecond, so the clock's rounding does not count.
    std::vector<double> readTimes() const {
        std::vector<double> times;
        // For example, 0.30000000000000004 becomes 0.3, which lets the test compare with literal
        // times.
        for (const auto& a : reads.asked) times.push_back(std::round((a.at - start) * 1000.0) / 1000.0);
        return times;
    }

    // Declared before the announcer, which takes a reference to it: members are built in this
    // order and destroyed in the reverse one.
    HeldReads reads{queue};
    ValueAnnouncing announcing{reads, queue};
    double start = 0.0;
    Point point{500, 300};
};

// The first value read in a drag is the baseline and stays silent. Later values are spoken when
// they differ from the last one known.
TEST_F(ValueAnnouncingTest, ChangedValuesAreSpokenAndTheStartingValueAndRepeatsAreNot) {
    struct Case {
        const char* what;
        std::vector<Line> script;
        std::vector<std::string> spoken;
        // The times at which reads must start, not when they are answered.
        std::vector<double> readsAt;
    };
    // A press is read at once. After a release the first read comes 0.15 s later and the following
    // ones 0.25 s apart: release at 0.4 gives 0.55, 0.8, 1.05. Reading stops once two reads have
    // found the value unchanged. After 12, 14, 14, 14 the first 14 is a change and the next two
    // settle it. An empty answer neither counts as unchanged nor replaces the known value. Six
    // reads after the release are the limit, even if the value keeps changing.
    const Case cases[] = {
        {"a press and release without a change says nothing",
         {press(0), answer(0.05, "0 dB"), release(0.1), idle(0.25), answer(0.3, "0 dB"), idle(0.5),
          answer(0.55, "0 dB"), idle(2)},
         {},
         {0, 0.25, 0.5}},
        {"each change is spoken once, the repeat not",
         {press(0), answer(0.05, "0 dB"), move(0.3), answer(0.35, "1 dB"), move(0.6), answer(0.65, "1 dB"),
          move(0.9), answer(0.95, "2 dB"), release(1.0), idle(1.15), answer(1.2, "2 dB"), idle(1.4),
          answer(1.45, "2 dB"), idle(3)},
         {"1 dB", "2 dB"},
         {0, 0.3, 0.6, 0.9, 1.15, 1.4}},
        {"a value that changed at the last move is read after the release",
         {press(0), answer(0.05, "0 dB"), move(0.3), answer(0.35, "0 dB"), release(0.4), idle(0.55),
          answer(0.6, "-3 dB"), idle(0.8), answer(0.85, "-3 dB"), idle(1.05), answer(1.1, "-3 dB"), idle(3)},
         {"-3 dB"},
         {0, 0.3, 0.55, 0.8, 1.05}},
        {"a final value the application shows only after the release's first read is spoken",
         {press(0), answer(0.05, "10 dB"), move(0.3), answer(0.35, "12 dB"), release(0.4), idle(0.55),
          answer(0.6, "12 dB"), idle(0.8), answer(0.85, "14 dB"), idle(1.05), answer(1.1, "14 dB"), idle(1.3),
          answer(1.35, "14 dB"), idle(3)},
         {"12 dB", "14 dB"},
         {0, 0.3, 0.55, 0.8, 1.05, 1.3}},
        {"a value that never rests is read six times after the release, then no more",
         {press(0), answer(0.05, "0"), release(0.1), idle(0.25), answer(0.3, "1"), idle(0.5), answer(0.55, "2"),
          idle(0.75), answer(0.8, "3"), idle(1.0), answer(1.05, "4"), idle(1.25), answer(1.3, "5"), idle(1.5),
          answer(1.55, "6"), idle(4)},
         {"1", "2", "3", "4", "5", "6"},
         {0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5}},
        {"a read that found nothing changes nothing",
         {press(0), answer(0.05, "0 dB"), move(0.3), answer(0.35, std::nullopt), move(0.6), answer(0.65, "0 dB"),
          release(0.7), idle(0.85), answer(0.9, "0 dB"), idle(1.1), answer(1.15, std::nullopt), idle(1.35),
          answer(1.4, "0 dB")},
         {},
         {0, 0.3, 0.6, 0.85, 1.1, 1.35}},
        {"reads that find nothing after the release do not settle the value",
         {press(0), answer(0.05, "10 dB"), move(0.3), answer(0.35, "13 dB"), release(0.4), idle(0.55),
          answer(0.6, std::nullopt), idle(0.8), answer(0.85, std::nullopt), idle(1.05), answer(1.1, "14 dB"),
          idle(1.3), answer(1.35, "14 dB"), idle(1.55), answer(1.6, "14 dB"), idle(3)},
         {"13 dB", "14 dB"},
         {0, 0.3, 0.55, 0.8, 1.05, 1.3, 1.55}},
        {"one value read with and without its unit is not spoken again",
         {press(0), answer(0.05, "22"), move(0.3), answer(0.35, "22 dB"), move(0.6), answer(0.65, "23 dB"),
          release(0.7), idle(0.85), answer(0.9, "23"), idle(1.1), answer(1.15, "23 dB")},
         {"23 dB"},
         {0, 0.3, 0.6, 0.85, 1.1}},
        {"a drag whose start could not be read speaks its first value",
         {press(0), answer(0.05, std::nullopt), move(0.3), answer(0.35, "35 %"), release(0.4), idle(0.55),
          answer(0.6, "35 %"), idle(0.8), answer(0.85, "35 %")},
         {"35 %"},
         {0, 0.3, 0.55, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture::resetSingletons();
        speech = {};
        reads.asked.clear();
        // Puts the script ten seconds ahead, after the list of reads was cleared. A timer left
        // over from the case before falls due in that gap, and a read it started would show up
        // with a negative time.
        start = queue.now() + 10.0;
        play(c.script);
        EXPECT_EQ(spoken(), c.spoken);
        EXPECT_EQ(readTimes(), c.readsAt);
        // A read still open here would mean that more were started than the script answers.
        EXPECT_EQ(reads.waiting(), 0u);
    }
}

// The pointer makes one press, fifty moves and a release, one point each, so the last read may lie
// up to 51 points right of the first. The check for more than 40 shows that late reads do not use
// an old point.
TEST_F(ValueAnnouncingTest, ReadsComeAtMostFourTimesASecondOneAtATimeAtTheNewestPoint) {
    // Moves every 20 ms for a second; each read is answered 100 ms after it was asked for.
    play({press(0)});
    // Steps of 10 ms for two seconds, each played as a small script of its own, because when an
    // answer is due depends on when the announcer chose to ask.
    for (int step = 1; step <= 200; ++step) {
        const double t = step * 0.01;
        std::vector<Line> now;
        if (step % 2 == 0 && t <= 1.0) now.push_back(move(t));
        if (step == 102) now.push_back(release(t));
        // At most one read is open at a time, so the last entry asked is the one waiting. The tiny
        // tolerance keeps rounding of the clock from delaying an answer by a whole step.
        if (reads.waiting() > 0 && t - (reads.asked.back().at - start) >= 0.1 - 1e-9) {
            now.push_back(answer(t, "1 dB"));
        }
        now.push_back(idle(t));
        play(now);
        ASSERT_LE(reads.waiting(), 1u) << "at " << t;
    }
    const std::vector<double> times = readTimes();
    // Without enough reads, the loop over the gaps would pass without having compared much.
    ASSERT_GE(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.25 - 1e-9) << i;
    EXPECT_LE(times.size(), 7u) << "a press, four a second for a second, and two after the release to see it settle";
    // Each read is of where the pointer was last told to be when it started.
    EXPECT_GT(reads.asked.back().point.x, reads.asked.front().point.x + 40);
    // The process id is the one tell() puts into the drag, passed through unchanged.
    EXPECT_EQ(reads.asked.front().pid, 4242);
    EXPECT_EQ(reads.waiting(), 0u);
}

// The baseline "0 dB" is silent, so "1 dB" is the first utterance. It is still being spoken when
// "2 dB" comes, and must be cut off rather than followed.
TEST_F(ValueAnnouncingTest, EachNewValueCutsOffThePreviousOne) {
    play({press(0), answer(0.01, "0 dB"), move(0.3), answer(0.31, "1 dB"), move(0.6), answer(0.61, "2 dB")});
    EXPECT_EQ(speech.cutOff(), (std::vector<std::string>{"1 dB"}));
    EXPECT_EQ(speech.speaking(), "2 dB");
}

TEST_F(ValueAnnouncingTest, AReadOfAnEarlierDragIsNotSpoken) {
    // The first drag's read is left unanswered across its release and the second press.
    play({press(0), release(0.1), press(0.2)});
    ASSERT_EQ(reads.waiting(), 1u) << "the second drag waits for the first drag's read";
    play({answer(0.3, "9 dB")});
    ASSERT_EQ(reads.waiting(), 1u) << "the second drag's read starts once the first one is back";
    // "5 dB" becomes the second drag's baseline and only "6 dB" is spoken. Had the late "9 dB"
    // been taken as the baseline, "5 dB" would have been spoken as a change.
    play({answer(0.35, "5 dB"), move(0.6), answer(0.65, "6 dB")});
    EXPECT_EQ(spoken(), (std::vector<std::string>{"6 dB"}));
}

TEST_F(ValueAnnouncingTest, NothingIsReadWithTheSettingOffNorOnceTheValueSettledAfterTheRelease) {
    store->setAnnounceValuesEnabled(false);
    play({press(0), move(0.3), move(0.6), release(0.7), idle(2)});
    EXPECT_TRUE(reads.asked.empty());

    // Switched on again without attaching anew, so the setting must be looked at during use and
    // not only when attaching.
    store->setAnnounceValuesEnabled(true);
    // The first script moved the clock on by two seconds; a new zero point lets the second one
    // count from 0 again.
    start = queue.now();
    play({press(0), answer(0.05, "0 dB"), release(0.1), idle(0.25), answer(0.3, "4 dB"), idle(0.5),
          answer(0.55, "4 dB"), idle(0.75), answer(0.8, "4 dB"), idle(3)});
    EXPECT_EQ(reads.waiting(), 0u);
    const std::size_t readsAfterRelease = reads.asked.size();
    // The value settled with the two repeated "4 dB" reads, so two more seconds of time must not
    // bring another one.
    play({idle(5)});
    EXPECT_EQ(reads.asked.size(), readsAfterRelease);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"4 dB"}));
}

// Starts with the studio profile because the fixture has already switched announcing on; both
// checks therefore see a real change.
TEST_F(ValueAnnouncingTest, TheLowVisionProfileTurnsItOnAndTheStudioProfileOff) {
    commands().applyProfile(ZoomProfile::studio);
    EXPECT_FALSE(store->announceValuesEnabled());
    commands().applyProfile(ZoomProfile::lowVision);
    EXPECT_TRUE(store->announceValuesEnabled());
}

}  // namespace
}  // namespace vistrel::testing
