/*
 * Decodes a settings block in a single forward pass. BlockReader holds the position and the byte
 * order, and its reads report failure instead of passing the end; parse gives up at the first such
 * failure, so no partly filled block is returned. Settings that are not kept must still be read
 * through, because the position of each one follows from the length of those before it.
 */
#include "x11/XSettingsBlock.hpp"

namespace vistrel::x11 {

namespace {

// The values are the type codes as they stand in the block.
enum class SettingType : std::uint8_t { integer = 0, string = 1, colour = 2 };

// Reads the block front to back in the byte order its first byte names.
class BlockReader {
public:
    BlockReader(std::string_view bytes, bool mostSignificantFirst)
        : bytes_(bytes), mostSignificantFirst_(mostSignificantFirst) {}

    bool skip(std::size_t count) {
        // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ + count could
        // overflow for a huge count.
        if (count > bytes_.size() - at_) return false;
        at_ += count;
        return true;
    }
    std::optional<std::uint8_t> byte() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::optional<std::uint16_t> card16() {
        auto value = unsignedOf(2);
        return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
    }
    std::optional<std::uint32_t> card32() { return unsignedOf(4); }
    // A string of the given length, then the padding to the next four bytes.
    std::optional<std::string_view> paddedString(std::uint32_t length) {
        if (length > bytes_.size() - at_) return std::nullopt;
        const std::string_view text = bytes_.substr(at_, length);
        at_ += length;
        // Length 5 needs 3 more bytes and length 8 needs none; the outer % 4 turns the 4 of that
        // second case into 0. Missing padding fails the read even when the text itself was
        // complete.
        if (!skip((4 - length % 4) % 4)) return std::nullopt;
        return text;
    }

private:
    std::optional<std::uint32_t> unsignedOf(std::size_t size) {
        if (size > bytes_.size() - at_) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: bytes 01 02 give 0x0102 when
            // that byte leads, and 0x0201 when it comes last.
            const auto b = static_cast<std::uint8_t>(bytes_[at_ + (mostSignificantFirst_ ? i : size - 1 - i)]);
            value = (value << 8) | b;
        }
        at_ += size;
        return value;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool mostSignificantFirst_ = false;
};

}  // namespace

std::optional<XSettingsBlock> XSettingsBlock::parse(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto order = static_cast<std::uint8_t>(bytes[0]);
    // 0 means least significant byte first, 1 most significant first.
    if (order > 1) return std::nullopt;
    BlockReader reader(bytes, order == 1);
    XSettingsBlock block;
    // The byte-order mark and its three bytes of padding.
    if (!reader.skip(4)) return std::nullopt;
    const auto serial = reader.card32();
    const auto count = reader.card32();
    if (!serial || !count) return std::nullopt;
    block.serial_ = *serial;
    // The count is the sender's claim and nothing is allocated from it. Each setting takes at
    // least 12 bytes, so an inflated count soon runs out of data and is refused.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = reader.byte();
        const bool padded = reader.skip(1);
        const auto nameLength = reader.card16();
        if (!type || !padded || !nameLength) return std::nullopt;
        const auto name = reader.paddedString(*nameLength);
        // Read only to move past it.
        const auto lastChange = reader.card32();
        if (!name || !lastChange) return std::nullopt;
        switch (static_cast<SettingType>(*type)) {
            case SettingType::integer: {
                const auto value = reader.card32();
                if (!value) return std::nullopt;
                // The name is copied because the view points into the caller's bytes. When a name
                // occurs twice, the later integer wins.
                block.integers_.insert_or_assign(std::string(*name), static_cast<std::int32_t>(*value));
                break;
            }
            case SettingType::string: {
                const auto length = reader.card32();
                if (!length || !reader.paddedString(*length)) return std::nullopt;
                break;
            }
            case SettingType::colour:
                if (!reader.skip(8)) return std::nullopt;
                break;
            // The size of an unknown type's value is unknown too, so the next setting could not be
            // found.
            default: return std::nullopt;
        }
    }
    return block;
}

std::optional<std::int32_t> XSettingsBlock::integer(std::string_view name) const {
    // The map's std::less<> lets the view be looked up without building a string.
    if (auto it = integers_.find(name); it != integers_.end()) return it->second;
    return std::nullopt;
}

}  // namespace vistrel::x11
