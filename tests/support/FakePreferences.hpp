#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PreferenceValue.hpp"
#include "platform/PreferencesStore.hpp"

namespace vistrel::testing {

// In-memory preferences that convert on read exactly as the interface
// documents, and record every write in order, so a test can assert which
// keys a launch wrote and with what.
class FakePreferences final : public PreferencesStore {
public:
    struct Write {
        std::string key;
        PreferenceValue value;
        friend bool operator==(const Write&, const Write&) = default;
    };

    // Puts a value in place as if left by an earlier run; not recorded.
    void seed(std::string_view key, PreferenceValue value);
    // Stores an object of a type the interface cannot write (as a hand-edited
    // file might hold): present, but reads as false / 0 / nullopt.
    void seedUnreadableObject(std::string_view key);

    const std::vector<Write>& writes() const { return writes_; }
    std::vector<std::string> writtenKeys() const;
    void clearWrites() { writes_.clear(); }
    // The stored value, if any and of one of the three types.
    std::optional<PreferenceValue> value(std::string_view key) const;

    bool hasObject(std::string_view key) const override;
    bool boolValue(std::string_view key) const override;
    double doubleValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;
    void setBool(std::string_view key, bool value) override;
    void setDouble(std::string_view key, double value) override;
    void setString(std::string_view key, std::string_view value) override;

private:
    struct Unreadable {};
    using Stored = std::variant<bool, double, std::string, Unreadable>;
    void record(std::string_view key, PreferenceValue value);

    std::map<std::string, Stored, std::less<>> values_;
    std::vector<Write> writes_;
};

}  // namespace vistrel::testing
