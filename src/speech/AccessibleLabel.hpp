#pragma once

#include <optional>
#include <string>

#include "platform/AccessibleAttributes.hpp"

namespace vistrel::AccessibleLabel {

// What one attribute contributes to a label: a string trimmed of white space
// and line breaks at both ends; a number in its shortest decimal form
// ("0.5", "3", "-2.25"), untrimmed; anything else the empty string.
std::string attributeText(const AccessibleAttributeValue& value);

// The label read for an element: its title, description and value, empty
// ones left out and exact repeats read once, joined with ", ", and its role
// description appended the same way. Absent when title, description and value
// are all empty: a role alone names nothing. Never shortened.
std::optional<std::string> compose(const AccessibleAttributes& attributes);

}  // namespace vistrel::AccessibleLabel
