#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/HttpsFetcher.hpp"

namespace vistrel {

class MainQueue;

// HttpsFetcher with libcurl. Only https is spoken, redirects included; the
// peer's certificate and host name are always verified, against the
// system's trusted authorities or, when given, one CA file instead (a test
// server's throwaway certificate). Time-outs are the usual defaults of a
// desktop client: curl's connection time-out, and a transfer that sends
// nothing for 60 seconds is given up. No header is added and no cookie,
// cache or credential is used.
//
// Each fetch runs on its own worker thread; results go to the main queue.
// Destruction aborts transfers still running and joins their threads;
// completions already queued still run, and are safe because they hold no
// reference to the fetcher.
class CurlHttpsFetcher final : public HttpsFetcher {
public:
    struct Options {
        std::optional<std::filesystem::path> caFile;
        // Bodies above this size count as a failed transfer, so a broken or
        // hostile server cannot fill the memory.
        std::size_t maxBodyBytes = 8u << 20;
    };

    explicit CurlHttpsFetcher(MainQueue& mainQueue);
    CurlHttpsFetcher(MainQueue& mainQueue, Options options);
    ~CurlHttpsFetcher() override;
    CurlHttpsFetcher(const CurlHttpsFetcher&) = delete;
    CurlHttpsFetcher& operator=(const CurlHttpsFetcher&) = delete;

    void get(const std::string& address, Completion completion) override;

    // The blocking transfer itself: the body, or absent on any failure.
    // Any thread. Stops early when `cancelled` becomes true.
    static std::optional<std::string> fetchBlocking(const std::string& address, const Options& options,
                                                    const std::atomic<bool>& cancelled);

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished = false;
    };
    void joinFinishedLocked();

    MainQueue& mainQueue_;
    const Options options_;
    std::atomic<bool> cancelled_ = false;
    std::mutex mutex_;
    std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace vistrel
