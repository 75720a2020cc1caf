// Fuzzes the label spoken for the element under the pointer, built from the
// attributes the accessibility service reports (name, description, current
// value and role name), with random strings and numbers.
//
// Input framing: four fields separated by NUL bytes, in the order title,
// description, value, role. A field's first byte says what it holds: 's' a
// string (the rest of the field, any bytes but NUL, as C strings from the
// accessibility service are), 'n' a number (the rest read as a decimal
// number; text that is not one, or a number that is not finite, counts as
// missing, as the reader drops such values). Any other first byte, an empty
// field or a field past the input's end is a missing attribute.
//
// Besides the sanitizers it checks that
//   - a string attribute loses exactly the white space and line breaks at its
//     ends, whole characters from the table below, and no other bytes (bytes
//     that are not valid UTF-8 stay);
//   - a number's text reads back as the same number and has no ',' (the
//     fuzzer runs under a decimal-comma LC_NUMERIC when one can be had);
//   - the label is absent exactly when title, description and value all give
//     no text, and otherwise holds each distinct text once, in order, joined
//     by ", ", with the role's text last.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DecimalCommaLocale.hpp"
#include "speech/AccessibleLabel.hpp"

namespace {

using vistrel::AccessibleAttributes;
using vistrel::AccessibleAttributeValue;
namespace AccessibleLabel = vistrel::AccessibleLabel;

// Unicode's white space and line breaks, UTF-8 encoded: the tab, LF, VT, FF
// and CR, space, NEL, no-break space, the ogham space mark, the typographic
// spaces U+2000...U+200A, the line and paragraph separators, the narrow
// no-break space, the medium mathematical space and the ideographic space.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "accessible label fuzzer: %s\ninput (%zu bytes):", what, input.size());
    for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

std::size_t leadingWhiteSpace(std::string_view text) {
    for (const std::string_view space : kWhiteSpace) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t trailingWhiteSpace(std::string_view text) {
    for (const std::string_view space : kWhiteSpace) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

// The text with white space cut at both ends, by the table alone: UTF-8's
// encodings are prefix- and suffix-free, so cutting greedily is exact.
std::string_view trimmedByTable(std::string_view text) {
    while (const std::size_t n = leadingWhiteSpace(text)) text.remove_prefix(n);
    while (const std::size_t n = trailingWhiteSpace(text)) text.remove_suffix(n);
    return text;
}

AccessibleAttributeValue attributeFrom(std::string_view field) {
    if (field.empty()) return std::monostate{};
    const std::string_view rest = field.substr(1);
    if (field.front() == 's') return std::string(rest);
    if (field.front() != 'n') return std::monostate{};
    double number = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc{} || end != rest.data() + rest.size() || !std::isfinite(number)) return std::monostate{};
    return number;
}

AccessibleAttributes attributesFrom(std::string_view input) {
    std::vector<std::string_view> fields;
    while (fields.size() < 4) {
        const auto end = input.find('\0');
        fields.push_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    fields.resize(4);
    return {attributeFrom(fields[0]), attributeFrom(fields[1]), attributeFrom(fields[2]), attributeFrom(fields[3])};
}

void checkAttributeText(const AccessibleAttributeValue& value, std::string_view input) {
    const std::string text = AccessibleLabel::attributeText(value);
    if (const auto* string = std::get_if<std::string>(&value)) {
        if (text != trimmedByTable(*string)) fail("a string lost other bytes than its white space", input);
    } else if (const auto* number = std::get_if<double>(&value)) {
        double back = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        if (error != std::errc{} || end != text.data() + text.size() || std::memcmp(&back, number, sizeof back) != 0) {
            fail("a number's text does not read back as the number", input);
        }
        if (text.find(',') != std::string::npos) fail("a number's text has a comma", input);
    } else if (!text.empty()) {
        fail("a missing attribute gave text", input);
    }
}

void checkLabel(const AccessibleAttributes& attributes, std::string_view input) {
    std::vector<std::string> parts;
    for (const AccessibleAttributeValue* attribute : {&attributes.title, &attributes.description, &attributes.value}) {
        std::string text = AccessibleLabel::attributeText(*attribute);
        if (text.empty() || std::find(parts.begin(), parts.end(), text) != parts.end()) continue;
        parts.push_back(std::move(text));
    }
    const auto label = AccessibleLabel::compose(attributes);
    if (parts.empty()) {
        if (label) fail("a label without title, description or value", input);
        return;
    }
    if (!label) fail("no label although there is text", input);
    std::string_view rest = *label;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && !rest.starts_with(", ")) fail("parts not joined by \", \"", input);
        if (i > 0) rest.remove_prefix(2);
        if (!rest.starts_with(parts[i])) fail("a part missing or out of order", input);
        rest.remove_prefix(parts[i].size());
    }
    const std::string role = AccessibleLabel::attributeText(attributes.roleDescription);
    if (rest != (role.empty() ? std::string() : ", " + role)) fail("the label does not end with the role", input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static vistrel::testing::DecimalCommaLocale locale;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const AccessibleAttributes attributes = attributesFrom(input);
    for (const AccessibleAttributeValue* attribute :
         {&attributes.title, &attributes.description, &attributes.value, &attributes.roleDescription}) {
        checkAttributeText(*attribute, input);
    }
    checkLabel(attributes, input);
    return 0;
}
