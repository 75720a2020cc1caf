#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel::x11 {

// The desktop's settings as its settings daemon publishes them on the X
// server (the _XSETTINGS_SETTINGS property of the _XSETTINGS_S<n> selection
// owner): a byte-order mark, a serial, and typed settings by name. Only the
// integer settings are kept; strings and colours are checked and skipped.
//
// The bytes come from another program, so every length is checked against
// what is there: a block that runs short or names an unknown type is
// refused whole rather than read past its end.
class XSettingsBlock {
public:
    static std::optional<XSettingsBlock> parse(std::string_view bytes);

    std::uint32_t serial() const { return serial_; }
    // The integer setting of that name; absent when there is none or it is
    // not an integer.
    std::optional<std::int32_t> integer(std::string_view name) const;

private:
    std::uint32_t serial_ = 0;
    std::map<std::string, std::int32_t, std::less<>> integers_;
};

}  // namespace vistrel::x11
