#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vistrel::VersionNumbers {

// The numbers of a dotted version: the non-empty pieces between dots that
// are whole decimal integers (optional sign, digits, within 64 bits), in
// order. Other pieces ("beta", "1-rc", overflow) are dropped and the rest
// close up. Pure.
std::vector<std::int64_t> parse(std::string_view version);

// Whether `candidate` is a later version than `reference`, comparing their
// numbers position by position with 0 for a list that has ended; equal
// versions are not newer. Pure.
bool isNewer(std::string_view candidate, std::string_view reference);

}  // namespace vistrel::VersionNumbers
