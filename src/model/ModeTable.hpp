#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel {

// One row of a mode enumeration's table: the case, the raw string that is
// persisted, reported and accepted on the control socket, and the label shown
// to people. Each enumeration specialises ModeTraits with its rows in
// declaration order; every operation below reads that one table.
template <class Mode>
struct ModeRow {
    Mode mode;
    std::string_view raw;
    std::string_view label;
};

template <class Mode>
struct ModeTraits;  // specialised next to each enumeration

template <class Mode>
constexpr std::string_view rawValue(Mode mode) {
    for (const auto& row : ModeTraits<Mode>::rows) {
        if (row.mode == mode) return row.raw;
    }
    return {};
}

// The whole string must equal a raw value, letter case included; anything
// else gives no value, and callers keep their current setting.
template <class Mode>
constexpr std::optional<Mode> modeFromRaw(std::string_view raw) {
    for (const auto& row : ModeTraits<Mode>::rows) {
        if (row.raw == raw) return row.mode;
    }
    return std::nullopt;
}

template <class Mode>
constexpr std::string_view label(Mode mode)
    requires(ModeTraits<Mode>::hasLabel)
{
    for (const auto& row : ModeTraits<Mode>::rows) {
        if (row.mode == mode) return row.label;
    }
    return {};
}

// Where the case stands in its table, counted from 0; a value missing from
// the table counts as its first row.
template <class Mode>
constexpr std::size_t rowIndex(Mode mode) {
    const auto& rows = ModeTraits<Mode>::rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].mode == mode) return i;
    }
    return 0;
}

// The case after `current` in table order, the last wrapping to the first.
template <class Mode>
constexpr Mode nextInTable(Mode current) {
    const auto& rows = ModeTraits<Mode>::rows;
    return rows[(rowIndex(current) + 1) % rows.size()].mode;
}

// The identity used by pickers and lists: the raw value itself.
template <class Mode>
constexpr std::string_view id(Mode mode)
    requires(ModeTraits<Mode>::isIterable)
{
    return rawValue(mode);
}

template <class Mode>
std::vector<Mode> allCases()
    requires(ModeTraits<Mode>::isIterable)
{
    std::vector<Mode> cases;
    for (const auto& row : ModeTraits<Mode>::rows) cases.push_back(row.mode);
    return cases;
}

}  // namespace vistrel
