/*
 * Values sit in a map by key, and a separate list keeps the writes made through the setters.
 * Seeding fills only the map, while a setter goes through record(), which seeds and then appends.
 * The typed readers work from the map alone, and each decides for itself which stored types it
 * converts.
 */
#include "FakePreferences.hpp"

#include <charconv>
#include <cmath>

namespace vistrel::testing {

namespace {

double leadingNumber(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos) return 0.0;
    // from_chars does not accept a leading plus, so it is skipped by hand: " +12.5px" gives 12.5.
    if (text[at] == '+') ++at;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // Text without a number and values out of range fail the parse; "inf" and "nan" parse but are
    // not finite. Each of these gives 0.
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

}  // namespace

void FakePreferences::seed(std::string_view key, PreferenceValue value) {
    std::visit([&](auto&& v) { values_[std::string(key)] = Stored(v); }, std::move(value));
}

void FakePreferences::seedUnreadableObject(std::string_view key) { values_[std::string(key)] = Unreadable{}; }

std::vector<std::string> FakePreferences::writtenKeys() const {
    std::vector<std::string> keys;
    for (const auto& write : writes_) keys.push_back(write.key);
    return keys;
}

std::optional<PreferenceValue> FakePreferences::value(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || std::holds_alternative<Unreadable>(it->second)) return std::nullopt;
    return std::visit(
        [](auto&& v) -> std::optional<PreferenceValue> {
            // The visitor is compiled for every stored type, so this branch is needed even though
            // the check above has already returned for Unreadable.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Unreadable>) return std::nullopt;
            else return PreferenceValue(v);
        },
        it->second);
}

bool FakePreferences::hasObject(std::string_view key) const { return values_.find(key) != values_.end(); }

bool FakePreferences::boolValue(std::string_view key) const {
    const auto it = values_.find(key);
    // Only a stored bool counts; a stored 1.0 or "true" reads as false.
    return it != values_.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
}

double FakePreferences::doubleValue(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return 0.0;
    if (const auto* d = std::get_if<double>(&it->second)) return *d;
    if (const auto* b = std::get_if<bool>(&it->second)) return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<std::string>(&it->second)) return leadingNumber(*s);
    return 0.0;
}

std::optional<std::string> FakePreferences::stringValue(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // Numbers and bools are not turned into text; they read as absent.
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

void FakePreferences::setBool(std::string_view key, bool value) { record(key, value); }

void FakePreferences::setDouble(std::string_view key, double value) {
    // A dropped value leaves the earlier one in place and adds no write.
    if (!std::isfinite(value)) return;  // as the real store: no stored form
    record(key, value);
}

void FakePreferences::setString(std::string_view key, std::string_view value) {
    record(key, std::string(value));
}

void FakePreferences::record(std::string_view key, PreferenceValue value) {
    // Passes a copy, because the value is moved into the write list next. Repeated writes of a key
    // replace the stored value but each stay in the list.
    seed(key, value);
    writes_.push_back({std::string(key), std::move(value)});
}

}  // namespace vistrel::testing
