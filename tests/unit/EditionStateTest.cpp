/*
 * Checks where the edition comes from and how the coordinator keeps it up to date.
 * StageEditionState::load() looks at two JSON files under the home directory, in a fixed order,
 * and turns to two preferences only if neither file holds an object. The fixture gives it a real
 * temporary home and in-memory preferences through the installed platform, so a test has to write
 * files and seed values before it loads or creates a ProductServices. The later tests follow the
 * simulated update and the order in which a refresh announces and applies a change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "FakePreferences.hpp"
#include "FakeSystemInfo.hpp"
#include "PlatformScope.hpp"
#include "TemporaryDirectory.hpp"
#include "platform/Platform.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "services/ProductServices.hpp"
#include "services/StageEditionState.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

// Both paths are relative to the home directory; this one is looked at first.
constexpr const char* kPrimary = ".config/dorvel/edition.json";
constexpr const char* kSecondary = ".config/ostrand/edition.json";

// The edition files live in a real temporary home; the preferences are the
// same store the settings use.
class EditionFixture : public ::testing::Test {
protected:
    // home is declared before system, so the directory already exists when its path is passed on.
    EditionFixture() { system.home = home.path(); }
    Platform platform() {
        Platform p;
        p.preferences = &prefs;
        p.systemInfo = &system;
        p.textFiles = &files;
        return p;
    }

    testing::TemporaryDirectory home;
    testing::FakeSystemInfo system;
    testing::FakePreferences prefs;
    PosixTextFiles files;
    testing::PlatformScope scope{platform()};
};

// An empty optional leaves that source out altogether: the file is not written or the preference
// is not set. That differs from an empty string, which creates an empty file.
struct PrecedenceCase {
    const char* name;
    std::optional<std::string> primary;    // file 1's bytes
    std::optional<std::string> secondary;  // file 2's bytes
    std::optional<bool> educationalPreference;
    std::optional<std::string> editionPreference;
    StageEditionState expected;
};

class EditionPrecedence : public EditionFixture, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(EditionPrecedence, TheFirstFileHoldingAnObjectDecidesElseThePreferences) {
    const PrecedenceCase& c = GetParam();
    if (c.primary) home.write(kPrimary, *c.primary);
    if (c.secondary) home.write(kSecondary, *c.secondary);
    if (c.educationalPreference) prefs.seed("StageEducationalEdition", *c.educationalPreference);
    if (c.editionPreference) prefs.seed("com.ostrand.dorvel.edition", *c.editionPreference);
    // load() takes no arguments; it finds the home, the files and the preferences through the
    // platform that the fixture's scope has installed.
    EXPECT_EQ(StageEditionState::load(), c.expected);
}

const StageEditionState kDefault{};
// Preferences carry no institution, so this fixed name stands in for it. A file without an
// institution leaves the name empty instead.
const StageEditionState kFromPreferences{true, "Classroom Educational Edition", false};

// Broken JSON, an empty file, an array or a bare string is passed over, and the next source is
// tried. Any object decides, even one that says nothing usable: with {"edition":"pro"} the
// preferences are not asked, although both would say educational. The edition is compared without
// regard to case but with spaces kept, so "EDUCATIONAL" counts and " classroom" does not. Either
// preference is enough by itself: false together with "Classroom" still gives the educational
// edition.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditionPrecedence,
    ::testing::Values(
        PrecedenceCase{"nothing", {}, {}, {}, {}, kDefault},
        PrecedenceCase{"primaryClassroomOverridesPreferences",
                       R"({"edition":"Classroom","institution":"Lakeside School"})", {}, false, "pro",
                       {true, "Lakeside School", false}},
        PrecedenceCase{"primaryNotEducationalStillBeatsPreferences", R"({"edition":"pro"})", {}, true, "classroom",
                       kDefault},
        PrecedenceCase{"primaryBeatsSecondary", R"({"edition":"educational","institution":"A"})",
                       R"({"edition":"classroom","institution":"B"})", {}, {}, {true, "A", false}},
        PrecedenceCase{"invalidPrimaryThenSecondary", "{\"edition\": \"classroom\"", R"({"edition":"EDUCATIONAL"})",
                       {}, {}, {true, "", false}},
        PrecedenceCase{"primaryArrayIsSkipped", R"([{"edition":"classroom"}])", {}, true, {}, kFromPreferences},
        PrecedenceCase{"primaryStringIsSkipped", R"("classroom")", R"({"institution":"Only a name"})", {}, {},
                       {false, "Only a name", false}},
        PrecedenceCase{"simulationWithoutEdition", R"({"simulateOutOfDate":true})", {}, true, {}, {false, "", true}},
        // Wrong member types count as absent, but the object still decides.
        PrecedenceCase{"wrongMemberTypes", R"({"edition":5,"institution":["x"],"simulateOutOfDate":"yes"})", {}, true,
                       {}, kDefault},
        PrecedenceCase{"unknownMembersIgnored", R"({"edition":"classroom","seats":30,"x":{"y":[]}})", {}, {}, {},
                       {true, "", false}},
        PrecedenceCase{"editionNotTrimmed", R"({"edition":" classroom"})", {}, {}, {}, kDefault},
        PrecedenceCase{"emptyPrimaryFile", "", R"({"edition":"classroom"})", {}, {}, {true, "", false}},
        PrecedenceCase{"boolPreference", {}, {}, true, {}, kFromPreferences},
        PrecedenceCase{"boolPreferenceFalseStringClassroom", {}, {}, false, "Classroom", kFromPreferences},
        PrecedenceCase{"stringPreferenceUpperCase", {}, {}, {}, "EDUCATIONAL", kFromPreferences},
        PrecedenceCase{"stringPreferenceTrailingSpace", {}, {}, {}, "educational ", kDefault},
        PrecedenceCase{"stringPreferenceOtherWording", {}, {}, {}, "Education", kDefault},
        PrecedenceCase{"stringPreferenceTwoWords", {}, {}, {}, "class room", kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditionFixture, UnreadableOrLinkedFilesAreHandledAsFiles) {
    // A directory where file 1 should be cannot be read: file 2 decides.
    fs::create_directories(home.path() / kPrimary);
    home.write("school/edition.json", R"({"edition":"classroom","institution":"Linked"})");
    // create_symlink() does not create missing directories and would throw without this one.
    fs::create_directories((home.path() / kSecondary).parent_path());
    // The target comes first and the link second. The link has to be followed to reach the object
    // that decides.
    fs::create_symlink(home.path() / "school/edition.json", home.path() / kSecondary);
    EXPECT_EQ(StageEditionState::load(), (StageEditionState{true, "Linked", false}));
}

TEST_F(EditionFixture, WithoutAHomeOnlyThePreferencesCount) {
    // Were this file still read, the institution would be "A"; the expected fixed name shows that
    // the preferences answered.
    home.write(kPrimary, R"({"edition":"classroom","institution":"A"})");
    system.home.reset();
    prefs.seed("com.ostrand.dorvel.edition", std::string("classroom"));
    EXPECT_EQ(StageEditionState::load(), kFromPreferences);
}

TEST_F(EditionFixture, APreferenceOfTheWrongTypeCountsAsAbsent) {
    // Each key gets a value of the type that the other one takes. Converting either would make the
    // edition educational, so the default shows that neither was converted.
    prefs.seed("StageEducationalEdition", std::string("true"));
    prefs.seed("com.ostrand.dorvel.edition", true);
    EXPECT_EQ(StageEditionState::load(), kDefault);
}

// ---- the coordinator's refresh ----

TEST_F(EditionFixture, TheSimulationSwitchMakesAnUpdateAppearWithoutTouchingTheStatus) {
    // Written before the coordinator is created, because the constructor already loads the
    // edition.
    home.write(kPrimary, R"({"simulateOutOfDate":true})");
    ProductServices coordinator({"https://example.invalid/releases/versions.json"});
    EXPECT_EQ(coordinator.edition(), (StageEditionState{false, "", true}));
    EXPECT_TRUE(coordinator.updateAvailable());
    EXPECT_EQ(coordinator.latestVersion(), "0.2.0");
    EXPECT_EQ(coordinator.updateNotes(), "Simulated update available for lab testing.");
    EXPECT_EQ(coordinator.checkStatus(), "");

    // Switching it off later does not undo the earlier simulation.
    home.write(kPrimary, R"({"edition":"classroom"})");
    // The refresh reads the file again and replaces the whole edition, simulation flag included,
    // but the update already on offer stays, with its version.
    coordinator.refreshLocalState();
    EXPECT_EQ(coordinator.edition(), (StageEditionState{true, "", false}));
    EXPECT_TRUE(coordinator.updateAvailable());
    EXPECT_EQ(coordinator.latestVersion(), "0.2.0");
}

TEST_F(EditionFixture, ARefreshPicksUpEditsAndAnnouncesTheChangeBeforeItHappens) {
    ProductServices coordinator({"https://example.invalid/releases/versions.json"});
    EXPECT_EQ(coordinator.edition(), kDefault);
    EXPECT_FALSE(coordinator.updateAvailable());
    EXPECT_EQ(coordinator.latestVersion(), std::nullopt);

    std::vector<StageEditionState> seenBeforeChange;
    // Records the edition as a subscriber sees it during the announcement.
    coordinator.subscribe([&] { seenBeforeChange.push_back(coordinator.edition()); });
    prefs.seed("StageEducationalEdition", true);
    coordinator.refreshLocalState();
    EXPECT_EQ(coordinator.edition(), kFromPreferences);
    ASSERT_EQ(seenBeforeChange.size(), 1u);
    // Subscribers are called before the new state is stored, so one that reads edition() in its
    // callback gets the old value; it has to read again afterwards to see the new one.
    EXPECT_EQ(seenBeforeChange[0], kDefault);
    EXPECT_FALSE(coordinator.updateAvailable());
    // Nothing is written back anywhere.
    EXPECT_TRUE(prefs.writes().empty());
    // Loading does not even create the directory for the missing files.
    EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

}  // namespace
}  // namespace vistrel
