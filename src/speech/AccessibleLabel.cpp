/*
 * Builds the spoken name of a user interface element from its accessibility attributes. compose
 * turns each attribute into text with attributeText, which picks the conversion by the type held
 * in the variant, then joins what is left.
 */
#include "speech/AccessibleLabel.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "speech/SpokenTextTrim.hpp"

namespace vistrel::AccessibleLabel {

namespace {

// The shortest text that reads back as the same number, with a '.' whatever
// the locale: 0.5 is "0.5", 3.0 is "3".
std::string decimalText(double number) {
    // The shortest form of a double fits well within 64 characters, so the error branch is only a
    // guard.
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    if (error != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

struct AttributeTextVisitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return trimWhitespaceAndNewlines(text); }
    std::string operator()(double number) const { return decimalText(number); }
};

}  // namespace

std::string attributeText(const AccessibleAttributeValue& value) {
    return std::visit(AttributeTextVisitor{}, value);
}

std::optional<std::string> compose(const AccessibleAttributes& attributes) {
    std::vector<std::string> parts;
    for (const AccessibleAttributeValue* attribute :
         {&attributes.title, &attributes.description, &attributes.value}) {
        std::string text = attributeText(*attribute);
        if (text.empty()) continue;
        // Repeats are compared as finished text, after trimming, so a title "3" and a numeric
        // value 3.0 are read once.
        if (std::find(parts.begin(), parts.end(), text) != parts.end()) continue;
        parts.push_back(std::move(text));
    }
    if (parts.empty()) return std::nullopt;
    std::string label;
    for (const std::string& part : parts) {
        if (!label.empty()) label += ", ";
        label += part;
    }
    // The role is added after the repeat check, so title "Save" with role "button" gives "Save,
    // button", and a role equal to the title is still appended.
    const std::string role = attributeText(attributes.roleDescription);
    if (!role.empty()) label += ", " + role;
    return label;
}

}  // namespace vistrel::AccessibleLabel
