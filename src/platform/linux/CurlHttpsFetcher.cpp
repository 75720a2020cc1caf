/*
 * Fetches a body over https with blocking libcurl transfers, one thread per request, and hands the
 * result to the main queue. A call to get starts a thread that runs fetchBlocking, queues the
 * completion with the body or nothing, then marks its worker finished. Finished threads are joined
 * by the next get or by the destructor. The mutex guards the worker list, while a shared atomic
 * flag, polled from curl's progress callback, lets the destructor cut transfers short.
 */
#include "platform/linux/CurlHttpsFetcher.hpp"

#include <curl/curl.h>

#include <mutex>

#include "platform/MainQueue.hpp"

namespace vistrel {

namespace {

// curl_global_init is not safe to race with other threads; once per process.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, living on fetchBlocking's stack and reached by both curl callbacks
// through their user pointer.
struct Transfer {
    std::string body;
    std::size_t limit = 0;
    const std::atomic<bool>* cancelled = nullptr;
    bool overLimit = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // A body of exactly the limit passes. With the default 8388608 bytes, 8388000 held plus a
    // chunk of 1000 makes 8389000, so the chunk is refused whole.
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->overLimit = true;
        return 0;  // anything but `bytes` aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    // A nonzero result makes curl abort, so curl_easy_perform fails and the fetch yields no body.
    return transfer->cancelled->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

CurlHttpsFetcher::CurlHttpsFetcher(MainQueue& mainQueue) : CurlHttpsFetcher(mainQueue, Options{}) {}

CurlHttpsFetcher::CurlHttpsFetcher(MainQueue& mainQueue, Options options)
    : mainQueue_(mainQueue), options_(std::move(options)) {
    initialiseCurlOnce();
}

CurlHttpsFetcher::~CurlHttpsFetcher() {
    // Must come before the joins, which would otherwise last until each transfer ended by itself.
    // A fetch cut off here still queues its completion, with an absent body.
    cancelled_ = true;
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker->thread.join();
}

// The caller must hold mutex_. Only workers that have set their flag are joined, so this never
// waits for a running transfer.
void CurlHttpsFetcher::joinFinishedLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void CurlHttpsFetcher::get(const std::string& address, Completion completion) {
    std::lock_guard lock(mutex_);
    joinFinishedLocked();
    auto worker = std::make_unique<Worker>();
    // Stays valid after the move into the list below, since only ownership moves and the Worker
    // keeps its place on the heap.
    Worker* raw = worker.get();
    // The thread reads only copies and the cancel flag, which outlives it
    // (the destructor joins before the members go).
    raw->thread = std::thread([this, raw, address, completion = std::move(completion)]() mutable {
        auto body = fetchBlocking(address, options_, cancelled_);
        mainQueue_.async([completion = std::move(completion), body = std::move(body)]() mutable {
            completion(std::move(body));
        });
        // Set last, so that whoever joins on seeing it has only the thread's return to wait for.
        raw->finished = true;
    });
    workers_.push_back(std::move(worker));
}

std::optional<std::string> CurlHttpsFetcher::fetchBlocking(const std::string& address, const Options& options,
                                                           const std::atomic<bool>& cancelled) {
    // Needed here too: this function is static and may run before any fetcher has been
    // constructed.
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return std::nullopt;
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.limit = options.maxBodyBytes;
    transfer.cancelled = &cancelled;
    char errorText[CURL_ERROR_SIZE] = {};

    // The chain stops at the first option curl refuses, and the fetch is then given up rather than
    // run without, say, the https restriction.
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, address.c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              // Signals cannot be used for time-outs from worker threads.
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              // A stalled transfer: under 1 byte per second for 60 seconds.
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
    if (ok && options.caFile) {
        // Clearing the directory as well keeps curl's default certificate directory from being
        // consulted beside the given file.
        ok = curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile->c_str()) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    if (!ok) return std::nullopt;
    if (curl_easy_perform(curl) != CURLE_OK || transfer.overLimit) return std::nullopt;
    return std::move(transfer.body);
}

}  // namespace vistrel
