#pragma once

#include <string>
#include <variant>

namespace vistrel {

// One attribute of an accessible element as the accessibility service hands
// it over: nothing (missing, unreadable, or of a kind the reader ignores), a
// string, or a number. Strings arrive exactly as the application gave them.
using AccessibleAttributeValue = std::variant<std::monostate, std::string, double>;

// The four attributes that name the control under the pointer, in the order
// they are read. On AT-SPI: the name, the description, the Value interface's
// current value and the localized role name.
struct AccessibleAttributes {
    AccessibleAttributeValue title;
    AccessibleAttributeValue description;
    AccessibleAttributeValue value;
    AccessibleAttributeValue roleDescription;

    friend bool operator==(const AccessibleAttributes&, const AccessibleAttributes&) = default;
};

}  // namespace vistrel
