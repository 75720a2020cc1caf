#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The versions feed: a JSON object whose "products" object maps product ids
// to their latest release.
//
// Decoding is strict about what it reads and lenient about what it does not:
// a missing "products" or "version", or a value of the wrong JSON type in any
// entry (of any product, not only ours), makes the whole document unreadable;
// unknown keys at any level are ignored. An optional member that is null
// counts as absent.
struct StageVersionsFeed {
    struct ProductEntry {
        std::string version;                       // dotted numbers, such as "0.3.1"
        std::optional<std::string> notes;          // release notes
        std::optional<std::string> pageURL;        // product page
        std::optional<std::string> macDownloadURL; // download address

        friend bool operator==(const ProductEntry&, const ProductEntry&) = default;
    };

    std::map<std::string, ProductEntry, std::less<>> products;

    // The document in `body`, or absent when it is not a readable feed.
    // Pure and total: any bytes may be passed.
    static std::optional<StageVersionsFeed> decode(std::string_view body);

    friend bool operator==(const StageVersionsFeed&, const StageVersionsFeed&) = default;
};

}  // namespace vistrel
