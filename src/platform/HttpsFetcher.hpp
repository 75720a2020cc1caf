#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vistrel {

// Fetches an https address with a plain GET: no extra headers, the client's
// default caching and time-outs, certificate verification always on.
class HttpsFetcher {
public:
    // The body that arrived, whatever the HTTP status; absent when the
    // transfer failed (no network, refused, time-out, certificate rejected,
    // not an https address).
    using Completion = std::function<void(std::optional<std::string> body)>;

    virtual ~HttpsFetcher() = default;

    // Starts the fetch and returns at once; callable from the main thread.
    // The completion runs exactly once, later, on the main queue (never
    // inside this call). Fetches started close together run independently.
    virtual void get(const std::string& address, Completion completion) = 0;
};

}  // namespace vistrel
