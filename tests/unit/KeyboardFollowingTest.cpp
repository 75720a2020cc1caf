/*
 * Drives a KeyboardFollowing with a hand-operated source of places and a queue the tests pump
 * themselves, then reads the calls recorded by the stage. A place goes from places.tell into the
 * handler the follower registered, waits in the queue, and shows up as a followTarget call once
 * queue.runPending has run. Each test builds its own follower, because the moment of attaching and
 * the moment of destruction are part of what is tested.
 */
#include <gtest/gtest.h>

#include <optional>

#include "StoreFixture.hpp"
#include "orchestration/KeyboardFollowing.hpp"
#include "platform/MotionPreference.hpp"

namespace vistrel::testing {
namespace {

// The accessibility worker's side: the test tells a place as the worker
// would, from its own thread.
class ToldPlaces final : public KeyboardFocusEvents {
public:
    void watch(Handler handler) override {
        // A second watch would silently replace the first handler, so the double reports it as a
        // failure instead.
        EXPECT_FALSE(handler_) << "watched twice without stopping";
        handler_ = std::move(handler);
    }
    void stopWatching() override {
        // Stops have to pair with watches too; a follower that stops what it never started fails
        // here.
        EXPECT_TRUE(handler_) << "stopped without watching";
        handler_ = nullptr;
    }
    bool watched() const { return handler_ != nullptr; }
    // Tells the place as the worker would; nothing when nobody watches.
    void tell(const TrackedTarget& target) {
        if (handler_) handler_(target);
    }
    // The handler as it was handed over, to call after the watch ended.
    Handler handler() const { return handler_; }

private:
    // Empty means nobody watches; watched() and tell() both go by that.
    Handler handler_;
};

class DesktopMotion final : public MotionPreference {
public:
    bool prefersReducedMotion() override {
        // Counted so that a test can tell asking on each move from asking once and keeping the
        // answer.
        ++asked;
        return reduced;
    }
    bool reduced = false;
    int asked = 0;
};

const TrackedTarget kCaret{TrackedKind::caret, Rect{300, 200, 2, 16}};

class KeyboardFollowingTest : public StoreFixture {
protected:
    KeyboardFollowingTest() { makeStore(); }

    // Gives the preferences of the latest followTarget call, or nothing if there was none. Calls
    // pile up until a test clears them, so a later call hides an earlier one.
    std::optional<TrackingPrefs> followedWith() {
        std::optional<TrackingPrefs> prefs;
        for (const auto& call : stage->calls) {
            if (call.name == "followTarget") prefs = call.tracking;
        }
        return prefs;
    }

    // As fixture members these outlive the followers, which are locals of the test bodies and
    // still stop the watch on places when they are destroyed.
    ToldPlaces places;
    DesktopMotion motion;
};

TEST_F(KeyboardFollowingTest, TheKeyboardIsWatchedAndFollowedOnlyWhileAStageRunsWithASwitchOn) {
    KeyboardFollowing following(places, queue, &motion);
    following.attach(commands());
    struct Case {
        const char* what;
        bool stageActive;
        bool focus;
        bool caret;
        bool followed;
    };
    // The rows run in order on one follower, so each is a transition from the row before. From
    // "caret on" to "the stage ends" only stageActive changes, which shows that the stage alone
    // can end the watch.
    const Case cases[] = {
        {"no stage", false, true, true, false},
        {"focus on", true, true, false, true},
        {"both switches off", true, false, false, false},
        {"caret on", true, false, true, true},
        {"the stage ends", false, false, true, false},
        {"both on", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, followedWith would find the call of an earlier row.
        stage->calls.clear();
        store->setStageActive(c.stageActive);
        store->setFocusTrackingEnabled(c.focus);
        store->setCaretTrackingEnabled(c.caret);
        queue.runPending();
        EXPECT_EQ(places.watched(), c.followed);
        // Told in the unfollowed rows as well, where it must lead to no call.
        places.tell(kCaret);
        queue.runPending();
        EXPECT_EQ(followedWith().has_value(), c.followed);
    }
}

TEST_F(KeyboardFollowingTest, TheStageGetsTheSettingsAndTheDesktopsMotionWishAsTheyAreNow) {
    store->setStageActive(true);
    store->setCaretTrackingEnabled(true);
    store->setTrackingMode(TrackingMode::centred);
    store->setTrackingRestDelay(0.8);
    KeyboardFollowing following(places, queue, &motion);
    // The first place is told before the queue is pumped, so attach itself has to start the watch
    // from settings made earlier.
    following.attach(commands());
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        motion.reduced = reduced;
        places.tell(kCaret);
        queue.runPending();
        // The calls are not cleared between rounds; this reads the newest one.
        const auto prefs = followedWith();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->reduceMotion, reduced);
        EXPECT_EQ(prefs->mode, TrackingMode::centred);
        EXPECT_FALSE(prefs->switches.focus);
        EXPECT_TRUE(prefs->switches.caret);
        EXPECT_DOUBLE_EQ(prefs->switches.restDelaySeconds, 0.8);
    }
    // Two places were told, so two questions; attaching asks none.
    EXPECT_EQ(motion.asked, 2) << "the desktop is asked on each move, not once for good";
}

TEST_F(KeyboardFollowingTest, WithoutAMotionPreferenceTheViewMayGlide) {
    store->setStageActive(true);
    store->setFocusTrackingEnabled(true);
    KeyboardFollowing following(places, queue, nullptr);
    following.attach(commands());
    places.tell(TrackedTarget{TrackedKind::focus, Rect{100, 100, 200, 30}});
    queue.runPending();
    ASSERT_TRUE(followedWith());
    EXPECT_FALSE(followedWith()->reduceMotion);
}

TEST_F(KeyboardFollowingTest, NothingIsWatchedBeforeTheCoreIsAttached) {
    store->setStageActive(true);
    store->setCaretTrackingEnabled(true);
    KeyboardFollowing following(places, queue, &motion);
    queue.runPending();
    EXPECT_FALSE(places.watched());
}

TEST_F(KeyboardFollowingTest, APlaceQueuedAsTheWatchEndsIsDropped) {
    store->setStageActive(true);
    store->setCaretTrackingEnabled(true);
    auto following = std::make_unique<KeyboardFollowing>(places, queue, &motion);
    following->attach(commands());
    // Copied while the watch runs, since stopWatching empties the original.
    const auto handler = places.handler();
    ASSERT_TRUE(handler);

    // Told on the worker just as the stage ends: already queued when the watch stops.
    handler(kCaret);
    // The place and the end of the stage both precede the pump, so a single runPending has to
    // settle them without a followTarget call.
    store->setStageActive(false);
    queue.runPending();
    EXPECT_FALSE(places.watched());
    EXPECT_FALSE(followedWith()) << "a place told as the stage ended reached the stage";

    // Told after the object is gone: its queued work finds nothing to call.
    store->setStageActive(true);
    // Starts a new watch, whose handler is then kept beyond the follower's life.
    queue.runPending();
    const auto later = places.handler();
    ASSERT_TRUE(later);
    following.reset();
    EXPECT_FALSE(places.watched()) << "the watch outlived its follower";
    later(kCaret);
    queue.runPending();
    // The calls were never cleared in this test, so this covers both places.
    EXPECT_FALSE(followedWith());
}

// The application attaches when its shared core is built, which happens on
// first use, never at launch; a hook added after that runs at once.
TEST_F(KeyboardFollowingTest, TheSharedCoreIsFollowedFromItsFirstUseWithoutBeingBuiltEarlier) {
    // The shared core is process-wide, so it is reset before and after to keep other tests out of
    // this one.
    VistrelCore::resetSharedForTesting();
    VistrelCore::configureShared([] { return std::make_unique<RecordingStageControl>(); });
    {
        // Goes before the core: it unsubscribes from the core's store.
        KeyboardFollowing following(places, queue, &motion);
        // The hook holds following by reference, so the core has to be built inside this scope.
        VistrelCore::whenShared([&](VistrelCore& core) { following.attach(core.commands()); });
        queue.runPending();
        EXPECT_FALSE(VistrelCore::sharedExists()) << "waiting for the core built it";
        EXPECT_FALSE(places.watched());

        VistrelStore& shared = VistrelCore::shared().store();
        shared.setStageActive(true);
        shared.setCaretTrackingEnabled(true);
        queue.runPending();
        EXPECT_TRUE(places.watched()) << "the core built on first use was not followed";

        bool ranAtOnce = false;
        VistrelCore::whenShared([&](VistrelCore&) { ranAtOnce = true; });
        EXPECT_TRUE(ranAtOnce);
        shared.setStageActive(false);
        queue.runPending();
    }
    VistrelCore::resetSharedForTesting();
}

}  // namespace
}  // namespace vistrel::testing
