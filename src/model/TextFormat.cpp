/*
 * Formats a double with std::to_chars, handling NaN and the infinities first.
 */
#include "model/TextFormat.hpp"

#include <charconv>
#include <cmath>

namespace vistrel::TextFormat {

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Text longer than the buffer's 64 characters, as for 1e70, becomes "0".
    if (result.ec != std::errc{}) return "0";
    return std::string(buffer, result.ptr);
}

}  // namespace vistrel::TextFormat
