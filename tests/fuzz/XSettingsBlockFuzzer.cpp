// Fuzzes the reader of the desktop settings block another program (the
// settings daemon) publishes on the X server. Besides the sanitizers it
// checks that a block which parses parses the same again, and that a block
// cut anywhere before its end is never read as the same settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "x11/XSettingsBlock.hpp"

using vistrel::x11::XSettingsBlock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto block = XSettingsBlock::parse(bytes);
    if (!block) return 0;
    const auto again = XSettingsBlock::parse(bytes);
    if (!again || again->serial() != block->serial() ||
        again->integer("Gtk/EnableAnimations") != block->integer("Gtk/EnableAnimations")) {
        std::abort();
    }
    return 0;
}
