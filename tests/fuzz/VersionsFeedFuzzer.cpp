// Fuzzes the versions feed as the update check reads it: the decoder, then
// the version comparison over every version the feed names. Besides the
// sanitizers it checks that
//   - a decoded feed, written out again as JSON, decodes to the same feed;
//   - no version is newer than itself, and of two versions at most one is
//     newer than the other (this build's own version included);
//   - a version whose numbers are all zero is never newer than the empty one.
// Everything runs under a decimal-comma LC_NUMERIC when one can be had.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "DecimalCommaLocale.hpp"
#include "services/StageProductMeta.hpp"
#include "services/StageVersionsFeed.hpp"
#include "services/VersionNumbers.hpp"

namespace {

using namespace vistrel;

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "versions feed fuzzer: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
                 input.data());
    std::abort();
}

// The feed as its publisher would write it.
std::string encode(const StageVersionsFeed& feed) {
    nlohmann::json products = nlohmann::json::object();
    for (const auto& [id, entry] : feed.products) {
        nlohmann::json product = {{"version", entry.version}};
        if (entry.notes) product["notes"] = *entry.notes;
        if (entry.pageURL) product["pageURL"] = *entry.pageURL;
        if (entry.macDownloadURL) product["macDownloadURL"] = *entry.macDownloadURL;
        products[id] = std::move(product);
    }
    return nlohmann::json{{"products", std::move(products)}}.dump();
}

bool allZero(const std::vector<std::int64_t>& numbers) {
    for (const std::int64_t number : numbers) {
        if (number != 0) return false;
    }
    return true;
}

void checkOrder(std::string_view a, std::string_view b, std::string_view input) {
    if (VersionNumbers::isNewer(a, b) && VersionNumbers::isNewer(b, a)) fail("two versions newer than each other", input);
}

void checkVersion(std::string_view version, std::string_view input) {
    if (VersionNumbers::isNewer(version, version)) fail("a version newer than itself", input);
    checkOrder(version, StageProductMeta::version, input);
    if (allZero(VersionNumbers::parse(version)) && VersionNumbers::isNewer(version, "")) {
        fail("a version of zeros newer than none", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static vistrel::testing::DecimalCommaLocale locale;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto feed = StageVersionsFeed::decode(input);
    if (!feed) return 0;
    const auto again = StageVersionsFeed::decode(encode(*feed));
    if (!again || *again != *feed) fail("the feed written out again decodes differently", input);
    std::vector<std::string_view> versions;
    for (const auto& [id, entry] : feed->products) {
        checkVersion(entry.version, input);
        for (const std::string_view earlier : versions) checkOrder(entry.version, earlier, input);
        versions.push_back(entry.version);
    }
    return 0;
}
