#pragma once

#include <string>

namespace vistrel::TextFormat {

// A number with a fixed count of decimals and a '.' decimal point, whatever
// the process locale: status texts and replies must not turn "2.5x" into
// "2,5x" on a desktop with a decimal-comma locale.
std::string fixed(double value, int decimals);

}  // namespace vistrel::TextFormat
