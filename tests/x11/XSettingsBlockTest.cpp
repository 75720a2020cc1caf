/*
 * Checks the XSETTINGS parser against blocks assembled byte by byte, so that each length, padding
 * and byte order is under the test's control. BlockBytes writes the 12-byte header first, and each
 * chained call then appends one setting and corrects the count in the header. The finished string
 * goes to XSettingsBlock::parse, either whole or after a test has cut or altered it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "x11/XSettingsBlock.hpp"

namespace vistrel::x11 {
namespace {

// Builds a settings block as a daemon writes it, in either byte order.
class BlockBytes {
public:
    // The count is a starting value that each added setting raises. Starting at 3 and adding one
    // integer yields a header that claims 4 settings where 1 exists.
    explicit BlockBytes(bool mostSignificantFirst, std::uint32_t serial = 7, std::uint32_t count = 0)
        : msb_(mostSignificantFirst), count_(count) {
        bytes_ += static_cast<char>(msb_ ? 1 : 0);
        bytes_.append(3, '\0');
        card32(serial);
        countAt_ = bytes_.size();
        card32(count);
    }
    BlockBytes& integer(const std::string& name, std::int32_t value) {
        header(0, name);
        // The cast keeps the two's complement bits, so -5 is written as 0xFFFFFFFB and must come
        // back negative.
        card32(static_cast<std::uint32_t>(value));
        return counted();
    }
    BlockBytes& string(const std::string& name, const std::string& value) {
        header(1, name);
        // The length written is that of the text without its padding: "Adwaita" gives 7, followed
        // by 7 bytes and one zero.
        card32(static_cast<std::uint32_t>(value.size()));
        padded(value);
        return counted();
    }
    BlockBytes& colour(const std::string& name) {
        header(2, name);
        // A colour value is four 16-bit channels. Its content is not checked; a parser that skips
        // the wrong number of bytes misreads the settings after it.
        bytes_.append(8, '\x7f');
        return counted();
    }
    std::string text() const { return bytes_; }

private:
    // The part shared by all types: type, an unused byte, name length, padded name and serial.
    // "Xft/DPI" takes 4 + 8 + 4 = 16 bytes before its value.
    void header(std::uint8_t type, const std::string& name) {
        bytes_ += static_cast<char>(type);
        bytes_ += '\0';
        card16(static_cast<std::uint16_t>(name.size()));
        padded(name);
        card32(3);  // last change serial
    }
    // Call after the whole setting has been appended. It sets aside everything behind the count,
    // cuts the block back to it, writes the new count in the block's byte order and puts the rest
    // back.
    BlockBytes& counted() {
        ++count_;
        const std::string saved = bytes_.substr(countAt_ + 4);
        bytes_.resize(countAt_);
        card32(count_);
        bytes_ += saved;
        return *this;
    }
    void padded(const std::string& text) {
        bytes_ += text;
        // The outer remainder matters when the size is already a multiple of four: 7 bytes get 1
        // zero, 8 get none instead of 4.
        bytes_.append((4 - text.size() % 4) % 4, '\0');
    }
    void card16(std::uint16_t v) { put(v, 2); }
    void card32(std::uint32_t v) { put(v, 4); }
    void put(std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) {
            // 98304 is 0x00018000: most significant first, the shifts 24, 16, 8, 0 give 00 01 80
            // 00; the other way round, 00 80 01 00.
            const int shift = msb_ ? 8 * (size - 1 - i) : 8 * i;
            bytes_ += static_cast<char>((v >> shift) & 0xff);
        }
    }

    bool msb_;
    std::uint32_t count_ = 0;
    std::string bytes_;
    std::size_t countAt_ = 0;
};

TEST(XSettingsBlock, IntegersAreReadInEitherByteOrderPastStringsAndColours) {
    // The integers come after a string and a colour, so reading them proves that both were skipped
    // by their exact padded size.
    for (const bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "most significant first" : "least significant first");
        const std::string bytes = BlockBytes(msb, 42)
                                      .string("Net/ThemeName", "Adwaita")
                                      .colour("Gtk/Color")
                                      .integer("Xft/DPI", 98304)
                                      .integer("Gtk/Negative", -5)
                                      .integer("Gtk/EnableAnimations", 0)
                                      .text();
        const auto block = XSettingsBlock::parse(bytes);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->serial(), 42u);
        EXPECT_EQ(block->integer("Xft/DPI"), 98304);
        EXPECT_EQ(block->integer("Gtk/Negative"), -5);
        // The block's last bytes are the zero value: nothing may trim them.
        EXPECT_EQ(block->integer("Gtk/EnableAnimations"), 0);
        EXPECT_FALSE(block->integer("Net/ThemeName")) << "a string is not an integer";
        EXPECT_FALSE(block->integer("Gtk/Missing"));
    }
}

TEST(XSettingsBlock, ABrokenBlockIsRefusedWhole) {
    const std::string good =
        BlockBytes(false).string("Net/ThemeName", "Adwaita").integer("Gtk/EnableAnimations", 0).text();
    std::string unknownType = BlockBytes(false).integer("Gtk/EnableAnimations", 0).text();
    // Byte 12 is the first after the header, the type of the first setting.
    unknownType[12] = 9;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cuts are placed by offset. The uncut block has 80 bytes, so 78 end inside the last
    // value; its first name fills bytes 16 to 31, so 20 end inside it. In the last case the text
    // starts at byte 28, and a cut at 30 leaves 2 of its 8 characters.
    const Case cases[] = {
        {"empty", ""},
        {"only the byte order", std::string(1, '\0')},
        {"an unknown byte order", std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)},
        {"cut inside the last value", good.substr(0, good.size() - 2)},
        {"cut inside a name", good.substr(0, 20)},
        {"more settings counted than written", BlockBytes(false, 1, 3).integer("A", 1).text()},
        {"a type that does not exist", unknownType},
        {"a string longer than the block", BlockBytes(false).string("S", std::string(8, 'x')).text().substr(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(XSettingsBlock::parse(c.bytes));
    }
    // The control for the two cuts made from this block: it shows that the missing bytes cause
    // their refusal.
    EXPECT_TRUE(XSettingsBlock::parse(good)) << "the uncut block parses";
}

TEST(XSettingsBlock, TheLastOfTwoSettingsOfOneNameCounts) {
    const auto block = XSettingsBlock::parse(BlockBytes(true).integer("Gtk/EnableAnimations", 1)
                                                  .integer("Gtk/EnableAnimations", 0)
                                                  .text());
    ASSERT_TRUE(block);
    // The values differ so that the outcome tells which one was kept; a lookup stopping at the
    // first match would give 1.
    EXPECT_EQ(block->integer("Gtk/EnableAnimations"), 0);
}

TEST(XSettingsBlock, AnEmptyBlockHasNoSettings) {
    // A bare header with count 0 is valid, unlike the empty string refused above, and a lookup in
    // it finds nothing.
    const auto block = XSettingsBlock::parse(BlockBytes(false).text());
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->integer("Gtk/EnableAnimations"));
}

}  // namespace
}  // namespace vistrel::x11
