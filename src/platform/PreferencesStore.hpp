#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The user's preferences: typed values (bool, double, string) under string
// keys. Main thread only. Every write persists immediately; a store that
// cannot persist keeps the value in memory, so reads always see the last write.
//
// Reading a key that holds another type converts as follows:
//   boolValue   true only for a stored true; absent or any non-bool reads false.
//   doubleValue a number reads as itself, a bool as 1 or 0, a string as the
//               decimal number it starts with (after leading white space,
//               '.' as the decimal point whatever the C locale) or 0; absent
//               and anything else read 0.
//   stringValue only a stored string; absent or any other type is nullopt.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // True when any value, of whatever type, is stored under the key.
    virtual bool hasObject(std::string_view key) const = 0;
    virtual bool boolValue(std::string_view key) const = 0;
    virtual double doubleValue(std::string_view key) const = 0;
    virtual std::optional<std::string> stringValue(std::string_view key) const = 0;

    virtual void setBool(std::string_view key, bool value) = 0;
    // Non-finite numbers have no stored form; they are ignored.
    virtual void setDouble(std::string_view key, double value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;

    // Typed writes by overload. The const char* overload exists because a
    // string literal would otherwise convert to bool before std::string_view.
    void set(std::string_view key, bool value) { setBool(key, value); }
    void set(std::string_view key, double value) { setDouble(key, value); }
    void set(std::string_view key, std::string_view value) { setString(key, value); }
    void set(std::string_view key, const std::string& value) { setString(key, value); }
    void set(std::string_view key, const char* value) { setString(key, value); }
};

}  // namespace vistrel
