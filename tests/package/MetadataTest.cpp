// What a package installs beside the programs, checked with the tools the
// distributions themselves run on it: the software centre's metadata, the
// desktop entry, the rendered icons and the Debian changelog.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ToolRun.hpp"

namespace {

using vistrel::testing::ToolRun;
using vistrel::testing::shellQuoted;

const std::filesystem::path packagingBuildDir = VISTREL_PACKAGING_BINARY_DIR;
const std::filesystem::path sourceDir = VISTREL_SOURCE_DIR;

std::string readPrefix(const std::filesystem::path& file, size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

uint32_t bigEndian32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

TEST(MetadataTest, AppStreamMetadataValidatesWithoutErrorsOrWarnings) {
    const auto metainfo = packagingBuildDir / "metainfo" / "com.ostrand.vistrel.metainfo.xml";
    ASSERT_TRUE(std::filesystem::exists(metainfo)) << metainfo << " is written by the configure";

    const ToolRun run = ToolRun::of("appstreamcli validate --no-net --explain " + shellQuoted(metainfo));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // Which findings fail the run differs between appstream versions; no error or warning may remain in any.
    EXPECT_EQ(run.linesStartingWith("E:") + run.linesStartingWith("W:"), "") << run.output;
}

TEST(MetadataTest, DesktopEntryValidatesWithoutWarnings) {
    const auto entry = sourceDir / "src" / "app" / "resources" / "vistrel.desktop";
    const ToolRun run = ToolRun::of("desktop-file-validate " + shellQuoted(entry));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // Warnings and hints leave the exit status at 0, so any output at all is a finding.
    EXPECT_EQ(run.output, "");
}

TEST(MetadataTest, DebianChangelogParsesAndNamesTheProgramsVersion) {
    const auto changelog = packagingBuildDir / "doc" / "changelog.gz";
    ASSERT_TRUE(std::filesystem::exists(changelog)) << changelog << " is built by the vistrel_changelog target";

    const ToolRun run = ToolRun::of("gzip -dc " + shellQuoted(changelog) + " | dpkg-parsechangelog --all -l -");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    // dpkg-parsechangelog reads past a malformed entry line or trailer with only a warning.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nVersion: " VISTREL_VERSION_TEXT "\n"), std::string::npos) << run.output;
}

// Debian wants a package's files reproducible: gzip must store neither the
// file's name nor its time.
TEST(MetadataTest, DebianChangelogIsCompressedWithoutNameOrTime) {
    const auto changelog = packagingBuildDir / "doc" / "changelog.gz";
    const std::string header = readPrefix(changelog, 10);
    ASSERT_EQ(header.size(), 10u) << changelog;
    ASSERT_EQ(header.substr(0, 2), "\x1f\x8b") << "not gzip data";
    constexpr unsigned char nameFlag = 0x08;
    EXPECT_EQ(static_cast<unsigned char>(header[3]) & nameFlag, 0) << "the original file name is stored";
    EXPECT_EQ(bigEndian32(header, 4), 0u) << "a modification time is stored";
}

class MetadataIconTest : public ::testing::TestWithParam<uint32_t> {};

// Each rendering must have the pixel size its hicolor folder promises: the
// theme lookup picks a file by folder and never scales a "fitting" one.
TEST_P(MetadataIconTest, PngHasTheSizeItsFolderNames) {
    const uint32_t size = GetParam();
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const auto icon = packagingBuildDir / "icons" / "hicolor" / folder / "apps" / "vistrel.png";
    // Signature (8 bytes), then the IHDR chunk: length, type, width, height.
    const std::string header = readPrefix(icon, 24);
    ASSERT_EQ(header.size(), 24u) << icon << " is missing or cut short (the vistrel_icons target renders it)";
    ASSERT_EQ(header.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << icon << " is not a PNG";
    ASSERT_EQ(header.substr(12, 4), "IHDR") << icon;
    EXPECT_EQ(bigEndian32(header, 16), size) << "width of " << icon;
    EXPECT_EQ(bigEndian32(header, 20), size) << "height of " << icon;
}

INSTANTIATE_TEST_SUITE_P(MetadataIcons, MetadataIconTest, ::testing::Values(16, 22, 24, 32, 48, 64, 128, 256),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return std::to_string(info.param); });

}  // namespace
