/*
 * Turns the bytes of a feed document into a map of product entries, or into nothing. decode parses
 * the JSON and passes each member of "products" to decodeEntry, which needs a version and reads
 * the other strings through readOptionalString. A failure at either level comes back as an empty
 * optional, so a partly filled feed is never returned.
 */
#include "services/StageVersionsFeed.hpp"

#include <nlohmann/json.hpp>

namespace vistrel {

namespace {

using Json = nlohmann::json;

// An optional string member: absent or null reads as absent, a string as
// itself; false when the member holds anything else.
bool readOptionalString(const Json& object, const char* key, std::optional<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::optional<StageVersionsFeed::ProductEntry> decodeEntry(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto version = value.find("version");
    if (version == value.end() || !version->is_string()) return std::nullopt;
    StageVersionsFeed::ProductEntry entry;
    entry.version = version->get<std::string>();
    // An absent or null member leaves its field empty; "notes": 5 rejects this entry and, through
    // decode, the whole feed.
    if (!readOptionalString(value, "notes", entry.notes) || !readOptionalString(value, "pageURL", entry.pageURL) ||
        !readOptionalString(value, "macDownloadURL", entry.macDownloadURL)) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::optional<StageVersionsFeed> StageVersionsFeed::decode(std::string_view body) {
    // With exceptions off, a syntax error gives a discarded value instead of a throw, and empty
    // input ends the same way.
    const Json document = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto products = document.find("products");
    if (products == document.end() || !products->is_object()) return std::nullopt;
    StageVersionsFeed feed;
    for (const auto& [productId, value] : products->items()) {
        auto entry = decodeEntry(value);
        if (!entry) return std::nullopt;
        feed.products.insert_or_assign(productId, std::move(*entry));
    }
    return feed;
}

}  // namespace vistrel
