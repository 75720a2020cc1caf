/*
 * Pins down which drawer the stage uses, OpenGL or the CPU, as a decision on two optional strings:
 * a forced setting and the renderer name. A recognised setting wins; otherwise the renderer name
 * decides. The tests take the full choice, then the log line that explains it, then the setting
 * judged alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "stage/StageBackendChoice.hpp"

namespace vistrel {
namespace {

using Kind = StageBackendChoice::Kind;

// An absent renderer means there is no OpenGL; an absent forced value means the setting is not
// given.
struct ChoiceCase {
    const char* name;
    std::optional<std::string_view> forced;
    std::optional<std::string_view> renderer;
    Kind expected;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ChoiceCase;
// failures then show the row's name.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class StageBackendChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StageBackendChoiceTable, PicksTheDrawer) {
    const auto& c = GetParam();
    EXPECT_EQ(StageBackendChoice::choose(c.forced, c.renderer).kind, c.expected);
}

// The setting is trimmed and compared without regard to case, so CPU with a space before and a
// line break after still forces the CPU on hardware. An unknown value falls through to the
// renderer: vulkan gives the CPU on llvmpipe and OpenGL on a hardware driver.
INSTANTIATE_TEST_SUITE_P(
    Table, StageBackendChoiceTable,
    ::testing::Values(
        ChoiceCase{"hardwareDriver", std::nullopt, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)",
                   Kind::gl},
        ChoiceCase{"llvmpipe", std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)", Kind::cpu},
        ChoiceCase{"softpipe", std::nullopt, "softpipe", Kind::cpu},
        ChoiceCase{"swrastInCapitals", std::nullopt, "Mesa SWRAST", Kind::cpu},
        ChoiceCase{"noOpenGl", std::nullopt, std::nullopt, Kind::cpu},
        ChoiceCase{"forcedGlOnLlvmpipe", "gl", "llvmpipe (LLVM 15.0.6, 256 bits)", Kind::gl},
        ChoiceCase{"forcedCpuOnHardware", "cpu", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Kind::cpu},
        ChoiceCase{"forcedWithSpacesAndCapitals", " CPU\n", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Kind::cpu},
        // Forcing GL where there is none is the user's call; the canvas then draws nothing.
        ChoiceCase{"forcedGlWithoutOpenGl", "gl", std::nullopt, Kind::gl},
        ChoiceCase{"unknownValueIsIgnored", "vulkan", "llvmpipe (LLVM 15.0.6, 256 bits)", Kind::cpu},
        ChoiceCase{"unknownValueOnHardware", "vulkan", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Kind::gl},
        ChoiceCase{"emptyValueIsUnset", "", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Kind::gl}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StageBackendChoice, TheLogLineNamesTheDrawerAndWhy) {
    EXPECT_EQ(StageBackendChoice::choose(std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)").logLine(),
              "[Vistrel] Stage drawing: CPU executor (OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" is a "
              "software one)");
    EXPECT_EQ(StageBackendChoice::choose("gl", std::nullopt).logLine(),
              "[Vistrel] Stage drawing: OpenGL (VISTREL_STAGE_BACKEND=gl)");
    // An ignored value is still reported, so the log shows why the setting had no effect.
    EXPECT_EQ(StageBackendChoice::choose("vulkan", std::nullopt).logLine(),
              "[Vistrel] Stage drawing: CPU executor (no OpenGL ES; VISTREL_STAGE_BACKEND=vulkan is neither gl nor "
              "cpu)");
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// An empty result means the renderer has to be asked.
TEST(StageBackendChoice, OnlyGlOrCpuDecideWithoutTheDriver) {
    EXPECT_EQ(StageBackendChoice::forcedChoice("gl")->kind, StageBackendChoice::Kind::gl);
    EXPECT_EQ(StageBackendChoice::forcedChoice("Cpu ")->kind, StageBackendChoice::Kind::cpu);
    EXPECT_FALSE(StageBackendChoice::forcedChoice("vulkan"));
    EXPECT_FALSE(StageBackendChoice::forcedChoice(""));
    EXPECT_FALSE(StageBackendChoice::forcedChoice(std::nullopt));
}

}  // namespace
}  // namespace vistrel
