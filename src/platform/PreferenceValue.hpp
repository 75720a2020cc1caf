#pragma once

#include <string>
#include <variant>

namespace vistrel {

// One typed value of the user's preferences.
using PreferenceValue = std::variant<bool, double, std::string>;

}  // namespace vistrel
