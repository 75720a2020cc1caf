/*
 * Pins the raw texts, labels and order of the mode enumerations and how raw text is parsed back.
 * The declaration order matters beyond listing: the shader index and the filter cycle both follow
 * it, so inserting or moving a case changes them as well. Parsing is exact, and the rejection
 * table gives each near miss to all five enumerations.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/VisionFilterMode.hpp"
#include "model/ZoomEngineMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "model/ZoomProfile.hpp"

namespace vistrel {
namespace {

// Goes through allCases, so a newly listed case is covered without touching the test. The raw text
// is streamed into the checks to show which case failed.
template <class Mode>
void expectRoundTrip() {
    for (Mode mode : allCases<Mode>()) {
        const auto raw = rawValue(mode);
        EXPECT_EQ(modeFromRaw<Mode>(raw), mode) << raw;
        EXPECT_EQ(id(mode), raw);
        EXPECT_FALSE(label(mode).empty()) << raw;
    }
}

TEST(ModeEnumerations, EveryCaseRoundTripsThroughItsRawValue) {
    expectRoundTrip<ZoomFitMode>();
    expectRoundTrip<ZoomEngineMode>();
    expectRoundTrip<ZoomPanMode>();
    expectRoundTrip<VisionFilterMode>();
    EXPECT_EQ(modeFromRaw<ZoomProfile>("studio"), ZoomProfile::studio);
    // The raw text has a hyphen and so differs from the enumerator's name.
    EXPECT_EQ(modeFromRaw<ZoomProfile>("low-vision"), ZoomProfile::lowVision);
}

TEST(ModeEnumerations, DeclarationOrderRawValuesAndLabels) {
    using F = ZoomFitMode;
    // Comparing whole vectors fixes the order and the number of cases at once.
    EXPECT_EQ(allCases<F>(), (std::vector<F>{F::fitScreen, F::fitHorizontalWidth}));
    EXPECT_EQ(label(F::fitHorizontalWidth), "Horizontal Width");

    using E = ZoomEngineMode;
    EXPECT_EQ(allCases<E>(), (std::vector<E>{E::smartHybrid, E::opticalStage, E::nativeFrame}));
    EXPECT_EQ(label(E::nativeFrame), "Native Window Resize");
    EXPECT_EQ(summary(E::nativeFrame), "Native resize through the window manager only (for resizable app windows).");
    EXPECT_EQ(summary(E::smartHybrid),
              "OpenGL GPU zoom for DAW plugins & zoom >1x; native window-manager resize for standard windows.");

    using P = ZoomPanMode;
    EXPECT_EQ(allCases<P>(), (std::vector<P>{P::locked, P::edgePush, P::cursorFollow}));
    EXPECT_EQ(label(P::cursorFollow), "Cursor Follow (Low-Vision)");

    using V = VisionFilterMode;
    EXPECT_EQ(allCases<V>(), (std::vector<V>{V::normal, V::smartInvert, V::yellowOnBlack, V::amberNight,
                                             V::grayscale}));
    EXPECT_EQ(label(V::smartInvert), "Smart Invert (Glare-Shield)");
    EXPECT_EQ(rawValue(ZoomProfile::lowVision), "low-vision");
}

struct RejectedRaw {
    const char* name;
    std::string raw;
};

class RawParsingRejects : public ::testing::TestWithParam<RejectedRaw> {};

TEST_P(RawParsingRejects, NearMissesGiveNoValue) {
    const std::string& raw = GetParam().raw;
    // A row may resemble just one enumeration, as "locked " does, but none of the five may accept
    // it.
    EXPECT_FALSE(modeFromRaw<ZoomFitMode>(raw));
    EXPECT_FALSE(modeFromRaw<ZoomEngineMode>(raw));
    EXPECT_FALSE(modeFromRaw<ZoomPanMode>(raw));
    EXPECT_FALSE(modeFromRaw<VisionFilterMode>(raw));
    EXPECT_FALSE(modeFromRaw<ZoomProfile>(raw));
}

// In embeddedNul the length 8 covers "normal", the NUL and "x"; a parser that stopped at the NUL
// would see a valid "normal". The profileCaseName row uses the enumerator's name where only
// "low-vision" is valid.
INSTANTIATE_TEST_SUITE_P(Table, RawParsingRejects,
                         ::testing::Values(RejectedRaw{"empty", ""}, RejectedRaw{"upperCase", "Normal"},
                                           RejectedRaw{"allCaps", "GRAYSCALE"},
                                           RejectedRaw{"trailingSpace", "locked "},
                                           RejectedRaw{"leadingSpace", " fitScreen"},
                                           RejectedRaw{"profileCaseName", "lowVision"},
                                           RejectedRaw{"label", "Full Screen"},
                                           RejectedRaw{"embeddedNul", std::string("normal\0x", 8)}),
                         [](const auto& info) { return info.param.name; });

TEST(VisionFilterMode, ShaderIndexIsExactDeclarationPosition) {
    const auto cases = allCases<VisionFilterMode>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Exact comparison works here because small whole numbers have an exact float form.
        EXPECT_EQ(shaderIndex(cases[i]), static_cast<float>(i));
    }
}

TEST(VisionFilterMode, CycleWalksDeclarationOrderAndWraps) {
    using V = VisionFilterMode;
    EXPECT_EQ(nextFilterInCycle(V::normal), V::smartInvert);
    EXPECT_EQ(nextFilterInCycle(V::amberNight), V::grayscale);
    EXPECT_EQ(nextFilterInCycle(V::grayscale), V::normal);
    for (V start : allCases<V>()) {
        V f = start;
        // Five steps, one for each filter, make a full lap: amberNight goes to grayscale, normal,
        // smartInvert, yellowOnBlack and back to amberNight.
        for (int i = 0; i < 5; ++i) f = nextFilterInCycle(f);
        EXPECT_EQ(f, start);
    }
}

}  // namespace
}  // namespace vistrel
