/*
 * Runs the product update check against a local TLS server and verifies what is published: status
 * text, latest version, availability and notes. A check starts on the test thread, the fetch runs
 * through libcurl, and its completion waits in a virtual main queue until the test runs that
 * queue. Later tests cover the transport rules and the life of the coordinator. Because real
 * sockets are involved, waits poll against a deadline instead of assuming a fixed delay.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "FakePreferences.hpp"
#include "FakeSystemInfo.hpp"
#include "LoopbackHttpsServer.hpp"
#include "PlatformScope.hpp"
#include "TemporaryDirectory.hpp"
#include "VirtualMainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/linux/CurlHttpsFetcher.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "services/ProductServices.hpp"
#include "services/StageProductMeta.hpp"

namespace vistrel {
namespace {

using testing::LoopbackHttpsServer;

// Shared by the server's route and the addresses given to the coordinator, so both sides must
// agree on it.
constexpr const char* kFeedPath = "/releases/versions.json";
// Contains the running version, which is also what the table's feeds are weighed against: 0.1.9 is
// older, 0.2.1 and 0.4 are newer. Changing that version means revisiting those rows.
const std::string kUpToDate = "Up to date (0.2.0)";
const std::string kUnavailable = "Offline or manifest unavailable";

// The update check end to end: the real libcurl fetcher over TLS to a
// loopback server whose throwaway certificate it is told to trust, results
// delivered through the virtual main queue.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Points the home directory at a temporary one, so settings of the user running the tests
    // cannot change the result. It runs after scope is built, which works because the platform
    // holds a pointer to system, not a copy.
    UpdateCheckTest() { system.home = home.path(); }

    // Returns only pointers to the fixture's members. Tests take this as a base, replace the
    // fetcher and install the result in a scope of their own.
    Platform platform() {
        Platform p;
        p.mainQueue = &queue;
        p.httpsFetcher = &fetcher;
        p.preferences = &prefs;
        p.systemInfo = &system;
        p.textFiles = &files;
        return p;
    }
    void serveFeed(const std::string& body, int status = 200, const std::string& type = "application/json") {
        server.respond(kFeedPath, {status, type, body});
    }
    // Starts a check, confirms the immediate status, then runs the main queue
    // until the outcome arrives.
    void check(ProductServices& coordinator) {
        coordinator.checkForUpdates();
        // The outcome must not be delivered inside the call, even if the fetch were to end at
        // once.
        EXPECT_EQ(coordinator.checkStatus(), "Checking for updates...");
        // A steady clock keeps the limit right if the system time is changed during the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (coordinator.checkStatus() == "Checking for updates..." &&
               std::chrono::steady_clock::now() < deadline) {
            // Completions run here, on the test's own thread. The short sleep is taken only when
            // the queue was empty, so that waiting does not spin.
            if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // This ends check but not the calling test, so the caller's own expectations still run and
        // may fail too.
        ASSERT_NE(coordinator.checkStatus(), "Checking for updates...") << "no outcome within 30 s";
    }

    // Declared first because the fetcher takes a reference to it and must be destroyed before it.
    testing::VirtualMainQueue queue;
    LoopbackHttpsServer server;
    // Trusts the server's certificate file, so the server has to be declared above.
    CurlHttpsFetcher fetcher{queue, CurlHttpsFetcher::Options{server.certificateFile()}};
    testing::FakePreferences prefs;
    testing::TemporaryDirectory home;
    testing::FakeSystemInfo system;
    PosixTextFiles files;
    // Must stay last: building it takes the addresses of the members above, and being destroyed
    // first it uninstalls the platform while they still exist.
    testing::PlatformScope scope{platform()};
};

struct FeedOutcomeCase {
    const char* name;
    std::optional<std::string> earlierFeed;  // a check that ran first
    std::string feed;
    int httpStatus = 200;
    bool simulateOutOfDate = false;
    // Empty means that no version has been learned, which differs from a version equal to the
    // running one.
    std::optional<std::string> latestVersion;
    bool updateAvailable = false;
    std::string updateNotes;
    std::string status;
};

// Also carries fields that have no bearing on the verdict. As an earlier feed it leaves findings
// that differ from the defaults, so it shows whether a later check kept or replaced them.
const std::string kNewerWithNotes =
    R"({"generated":"2024-05-01","products":{"vistrel":{"version":"0.2.1","notes":"Sharper text.","beta":false}}})";

class UpdateCheckOutcomes : public UpdateCheckTest, public ::testing::WithParamInterface<FeedOutcomeCase> {};

TEST_P(UpdateCheckOutcomes, PublishesTheFeedsVerdict) {
    const FeedOutcomeCase& c = GetParam();
    // Written before the coordinator exists, so the setting is in place whenever it is read.
    if (c.simulateOutOfDate) home.write(".config/dorvel/edition.json", R"({"simulateOutOfDate": true})");
    ProductServices coordinator({server.url(kFeedPath)});
    // Both checks use the same coordinator, since the point is what the second one does to the
    // findings of the first.
    if (c.earlierFeed) {
        serveFeed(*c.earlierFeed);
        check(coordinator);
    }
    serveFeed(c.feed, c.httpStatus, c.httpStatus == 200 ? "application/json" : "text/html");
    check(coordinator);

    EXPECT_EQ(coordinator.checkStatus(), c.status);
    EXPECT_EQ(coordinator.latestVersion(), c.latestVersion);
    EXPECT_EQ(coordinator.updateAvailable(), c.updateAvailable);
    EXPECT_EQ(coordinator.updateNotes(), c.updateNotes);
}

// A readable feed replaces version and notes together, so a feed without notes clears the old
// ones. A failed one changes the status only. One entry without a version spoils the whole feed:
// vistrel 0.3.0 stands beside it, yet 0.2.1 remains. The simulated row reports 0.1.9 as an update
// although it is older than 0.2.0. The last row arrives as text/html with status 500 and still
// counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckOutcomes,
    ::testing::Values(
        FeedOutcomeCase{"sameVersion", std::nullopt, R"({"products":{"vistrel":{"version":"0.2.0"}}})", 200, false,
                        "0.2.0", false, "", kUpToDate},
        FeedOutcomeCase{"newerWithNotes", std::nullopt, kNewerWithNotes, 200, false, "0.2.1", true, "Sharper text.",
                        "Update available: 0.2.1"},
        FeedOutcomeCase{"olderButSimulated", std::nullopt, R"({"products":{"vistrel":{"version":"0.1.9"}}})", 200,
                        true, "0.1.9", true, "", "Update available: 0.1.9"},
        FeedOutcomeCase{"olderNotSimulated", std::nullopt, R"({"products":{"vistrel":{"version":"0.1.9"}}})", 200,
                        false, "0.1.9", false, "", kUpToDate},
        // No entry for us: the status only; the earlier findings stay.
        FeedOutcomeCase{"otherProductOnly", kNewerWithNotes, R"({"products":{"ambient":{"version":"3.0"}}})", 200,
                        false, "0.2.1", true, "Sharper text.", kUpToDate},
        FeedOutcomeCase{"otherProductLacksVersion", kNewerWithNotes,
                        R"({"products":{"vistrel":{"version":"0.3.0"},"ambient":{"notes":"x"}}})", 200, false, "0.2.1",
                        true, "Sharper text.", kUnavailable},
        FeedOutcomeCase{"notesCleared", kNewerWithNotes, R"({"products":{"vistrel":{"version":"0.2.1"}}})", 200, false,
                        "0.2.1", true, "", "Update available: 0.2.1"},
        FeedOutcomeCase{"notFoundPage", kNewerWithNotes, "<html><body><h1>404 Not Found</h1></body></html>", 404,
                        false, "0.2.1", true, "Sharper text.", kUnavailable},
        // The status code is not looked at: a valid feed on an error status counts.
        FeedOutcomeCase{"validFeedOnServerError", std::nullopt, R"({"products":{"vistrel":{"version":"0.4"}}})", 500,
                        false, "0.4", true, "", "Update available: 0.4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, SendsOnePlainGetForTheFeedPath) {
    // A valid feed with no products at all reads as up to date, but teaches no version.
    serveFeed(R"({"products":{}})");
    ProductServices coordinator({server.url(kFeedPath)});
    check(coordinator);
    EXPECT_EQ(coordinator.checkStatus(), kUpToDate);
    EXPECT_EQ(coordinator.latestVersion(), std::nullopt);
    const auto requests = server.requests();
    // Exactly one, so there was no retry, redirect or second request; it also makes the index
    // below valid.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kFeedPath);
    for (const auto& line : requests[0].headerLines) {
        EXPECT_EQ(line.find("Cookie"), std::string::npos) << line;
        EXPECT_EQ(line.find("Authorization"), std::string::npos) << line;
    }
}

TEST_F(UpdateCheckTest, ARefusedConnectionReadsAsOfflineAndKeepsEarlierFindings) {
    serveFeed(kNewerWithNotes);
    ProductServices coordinator({server.url(kFeedPath)});
    check(coordinator);
    // Proves that the server and feed work, so the failure below comes from the address alone.
    ASSERT_EQ(coordinator.latestVersion(), "0.2.1");

    // Nothing listens on this port, so the connection is refused. This coordinator is a new one
    // and must start without the version the first one found.
    ProductServices offline({"https://127.0.0.1:" + std::to_string(LoopbackHttpsServer::unusedPort()) + kFeedPath});
    check(offline);
    EXPECT_EQ(offline.checkStatus(), kUnavailable);
    EXPECT_EQ(offline.latestVersion(), std::nullopt);
    EXPECT_FALSE(offline.updateAvailable());
}

TEST_F(UpdateCheckTest, AnUntrustedCertificateIsRefused) {
    serveFeed(kNewerWithNotes);
    // Made without the certificate file, so it has only the system's trust store to go by, and
    // that does not know the throwaway certificate.
    CurlHttpsFetcher systemTrustOnly(queue);
    Platform p = platform();
    p.httpsFetcher = &systemTrustOnly;
    // Overrides the fixture's platform for this test. It is declared after the fetcher it points
    // to, so it is removed before that fetcher is destroyed.
    testing::PlatformScope untrusted(p);
    ProductServices coordinator({server.url(kFeedPath)});
    check(coordinator);
    EXPECT_EQ(coordinator.checkStatus(), kUnavailable);
    EXPECT_EQ(coordinator.latestVersion(), std::nullopt);
    // The handshake fails before any HTTP is sent, so the server does not even learn the path.
    EXPECT_TRUE(server.requests().empty());
    // The client gives up as soon as it sees the certificate; the server's
    // side of the failed handshake may end a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.failedHandshakes() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One failed handshake shows that the client did reach the server and did not try again.
    EXPECT_EQ(server.failedHandshakes(), 1);
}

TEST_F(UpdateCheckTest, TheHostNameIsVerified) {
    // The certificate names 127.0.0.1 only; "localhost" is the same machine
    // under a name the certificate does not carry.
    serveFeed(kNewerWithNotes);
    // The fixture's fetcher trusts this certificate, so the name is the only thing left that can
    // make the check fail.
    ProductServices coordinator({"https://localhost:" + std::to_string(server.port()) + kFeedPath});
    check(coordinator);
    EXPECT_EQ(coordinator.checkStatus(), kUnavailable);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheckTest, OnlyHttpsIsSpoken) {
    ProductServices coordinator({"http://127.0.0.1:" + std::to_string(server.port()) + kFeedPath});
    check(coordinator);
    EXPECT_EQ(coordinator.checkStatus(), kUnavailable);
    EXPECT_TRUE(server.requests().empty());
    // Plain HTTP sent to a TLS port would spoil the handshake; a count of zero shows that the
    // scheme was refused before anything was sent.
    EXPECT_EQ(server.failedHandshakes(), 0);
}

TEST_F(UpdateCheckTest, ACheckFinishingAfterTheCoordinatorIsGoneTouchesNothing) {
    serveFeed(kNewerWithNotes);
    // Options is named in full because make_unique cannot forward a bare braced list.
    auto coordinator = std::make_unique<ProductServices>(ProductServices::Options{server.url(kFeedPath)});
    coordinator->checkForUpdates();
    // Destroyed while the fetch is under way. The completion cannot have run yet, as only this
    // thread runs the queue and it has not done so.
    coordinator.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until the server has seen the request, so the fetch is known to have gone out and was
    // not dropped with the coordinator. Both loops share one deadline.
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The completion still arrives; it must find the coordinator gone (ASan
    // reports a use after free otherwise).
    while (queue.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one task must be waiting; zero would mean that the completion was lost and the test
    // had proved nothing.
    EXPECT_EQ(queue.runPending(), 1);
}

TEST_F(UpdateCheckTest, WithoutANetworkClientTheCheckReportsOfflineOnTheMainQueue) {
    Platform p = platform();
    // Stands for a platform that offers no network client.
    p.httpsFetcher = nullptr;
    testing::PlatformScope noNetwork(p);
    ProductServices coordinator({server.url(kFeedPath)});
    coordinator.checkForUpdates();
    // Even with nothing to fetch, the failure goes through the queue, so callers see the same
    // order of states as in a real check.
    EXPECT_EQ(coordinator.checkStatus(), "Checking for updates...");
    // One run is enough without a wait loop, because no other thread takes part.
    queue.runPending();
    EXPECT_EQ(coordinator.checkStatus(), kUnavailable);
}

TEST(UpdateCheckAddress, TheSharedCoordinatorUsesTheBuildSettingsHttpsAddress) {
    // The shared coordinator outlives a single test, so one made earlier is dropped first, and the
    // one made here is dropped at the end.
    ProductServices::resetSharedForTesting();
    // A reference into the shared coordinator, so it must not be used after the second reset.
    const std::string& url = ProductServices::shared().versionsURL();
    EXPECT_EQ(url, StageProductMeta::versionsURL);
    EXPECT_EQ(url, "https://" + std::string(StageProductMeta::webHost) + "/releases/versions.json");
    ProductServices::resetSharedForTesting();
}

}  // namespace
}  // namespace vistrel
