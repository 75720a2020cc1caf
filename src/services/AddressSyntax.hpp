#pragma once

#include <string_view>

namespace vistrel::AddressSyntax {

// Whether the text is an absolute address a default handler can be given:
// a scheme (a letter, then letters, digits, '+', '-' or '.') and ':', followed
// only by characters an address may hold unencoded, and '%' only as the start
// of a two-digit hexadecimal escape. Spaces, control characters and non-ASCII
// text make it invalid, because they must be encoded to be sent anywhere.
bool isValidAbsoluteAddress(std::string_view text);

}  // namespace vistrel::AddressSyntax
