/*
 * Runs PreferencesFile against real files in a fresh temporary directory and checks that the
 * in-memory fake answers typed reads the same way. The usual path is to prepare the path,
 * construct a PreferencesFile, which loads at once, call set, and then judge the outcome by raw
 * bytes, parsed JSON or a second object opened on the same path. Where a message is expected,
 * stdout is captured around both construction and writes, so that repeated reports would show. The
 * location and locale tests change process-wide state and put it back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "FakePreferences.hpp"
#include "platform/linux/PreferencesFile.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs this writable string;
        // afterwards pattern holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "vistrel-prefs-XXXXXX").string();
        // Throwing from the constructor means the destructor does not run, so remove_all is not
        // reached with an unset path_.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ec;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the bytes unchanged in binary mode. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the content byte for byte. It does not create parent directories, so callers do that
// first, and the stream closes on return, so the bytes are in place before a PreferencesFile opens
// the path.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Directory iteration has no defined order, hence the sort. It also puts "preferences.json" ahead
// of "preferences.json.corrupt-...", because a prefix sorts before its extensions; the corruption
// test indexes the result on that basis.
std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PreferencesFileTest : public ::testing::Test {
protected:
    // Must stay declared before file, whose initialiser calls temp.path().
    TempDirectory temp;
    // Two levels that do not exist yet: the first write creates them.
    fs::path file = temp.path() / "config" / "vistrel" / "preferences.json";
};

// The inner scope destroys the writing object first, so the reopened one can get its values from
// the disk alone.
TEST_F(PreferencesFileTest, EachTypeSurvivesARestartWithItsJsonType) {
    {
        PreferencesFile prefs(file);
        prefs.set("Vistrel.showStageChrome", false);
        prefs.set("Vistrel.lowVisionProfile", true);
        prefs.set("Vistrel.defaultFullscreenZoom", 2.5);
        // A bare literal converts to bool by a standard conversion, which overload resolution
        // prefers to building a std::string. The is_string check below guards against the literal
        // ending up stored as true.
        prefs.set("Vistrel.engineMode", "opticalStage");
        prefs.set("Vistrel.fitMode", std::string("fitScreen"));
    }
    PreferencesFile reopened(file);
    EXPECT_TRUE(reopened.hasObject("Vistrel.showStageChrome"));
    EXPECT_FALSE(reopened.boolValue("Vistrel.showStageChrome"));
    EXPECT_TRUE(reopened.boolValue("Vistrel.lowVisionProfile"));
    EXPECT_EQ(reopened.doubleValue("Vistrel.defaultFullscreenZoom"), 2.5);
    EXPECT_EQ(reopened.stringValue("Vistrel.engineMode"), "opticalStage");
    EXPECT_EQ(reopened.stringValue("Vistrel.fitMode"), "fitScreen");

    // Parsed independently of PreferencesFile, since a wrong JSON type could still read back
    // correctly through its own conversions.
    const auto json = nlohmann::json::parse(readText(file));
    EXPECT_TRUE(json["Vistrel.showStageChrome"].is_boolean());
    EXPECT_TRUE(json["Vistrel.defaultFullscreenZoom"].is_number_float());
    EXPECT_TRUE(json["Vistrel.engineMode"].is_string());
    // The directory made by the first write is open to its owner alone (0700). The mask drops the
    // set-id and sticky bits before comparing.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PreferencesFileTest, EveryWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    PreferencesFile prefs(file);
    // This write creates the file, so that there is an old version for oldReader to open.
    prefs.set("a", true);
    // A reader holding the old file keeps seeing a complete old file: the new
    // one replaces it by rename instead of being written into it.
    std::ifstream oldReader(file, std::ios::binary);
    for (int i = 0; i < 20; ++i) prefs.set(std::string("k").append(std::to_string(i)), static_cast<double>(i) + 0.5);
    std::ostringstream oldText;
    oldText << oldReader.rdbuf();
    // The reader opened the file when it held one key and reads it after 20 more writes. Writing
    // in place would show later keys or a torn text here.
    EXPECT_EQ(nlohmann::json::parse(oldText.str()), nlohmann::json({{"a", true}}));
    // The key "a" plus k0 to k19 make 21.
    EXPECT_EQ(nlohmann::json::parse(readText(file)).size(), 21u);
    // A temporary file left beside the target would appear as a second entry.
    EXPECT_EQ(entriesOf(file.parent_path()), std::vector<std::string>{"preferences.json"});
}

TEST_F(PreferencesFileTest, BoundaryZoomValuesAreExact) {
    {
        PreferencesFile prefs(file);
        prefs.set("eight", 8.0);
        prefs.set("justOver", 8.01);
        prefs.set("lowest", 1.25);
        // 0.1 has no exact binary form, so the exact comparison after reopening holds only if
        // enough digits are written to restore the same double.
        prefs.set("tenth", 0.1);
    }
    PreferencesFile reopened(file);
    EXPECT_EQ(reopened.doubleValue("eight"), 8.0);
    EXPECT_EQ(reopened.doubleValue("justOver"), 8.01);
    EXPECT_EQ(reopened.doubleValue("lowest"), 1.25);
    EXPECT_EQ(reopened.doubleValue("tenth"), 0.1);
    const std::string text = readText(file);
    // A whole number keeps its fraction in the file, as 8.0 and not 8. The comma in the search
    // text stops 8.01 from matching, and it needs another member to follow this one.
    EXPECT_NE(text.find("8.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("8.01"), std::string::npos) << text;
}

// One stored JSON value and what each read must return for it. The reads do not fail on a wrong
// type: they fall back to false, 0.0 or nullopt, so has is what tells a missing key from an
// unusable value.
struct ReadCase {
    const char* name;
    const char* json;  // the value stored under "k"; nullptr for an absent key
    bool has;
    bool asBool;
    double asDouble;
    std::optional<std::string> asString;
};

// Inherits the file fixture, so each case starts with a temporary directory of its own.
class PreferencesFileReads : public PreferencesFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Puts the same value into a file and into the fake, then holds both to one row of expectations,
// so that tests built on the fake cannot rely on conversions the file does not make.
TEST_P(PreferencesFileReads, ConvertAsDocumented) {
    const auto& c = GetParam();
    fs::create_directories(file.parent_path());
    // "2.75" becomes {"k": 2.75}; a null pointer becomes {}, a valid file that lacks the key.
    writeText(file, c.json ? std::string("{\"k\": ") + c.json + "}" : "{}");
    PreferencesFile prefs(file);
    EXPECT_EQ(prefs.hasObject("k"), c.has);
    EXPECT_EQ(prefs.boolValue("k"), c.asBool);
    EXPECT_EQ(prefs.doubleValue("k"), c.asDouble);
    EXPECT_EQ(prefs.stringValue("k"), c.asString);

    // The in-memory fake used by the store's tests must agree with the file.
    testing::FakePreferences fake;
    const auto json = nlohmann::json::parse(c.json ? c.json : "null");
    // An absent key and a stored null both parse to null here, yet they differ: the absent key
    // seeds nothing and hasObject is false, while the stored null falls through to the last branch
    // and hasObject is true.
    if (!c.json) {
    } else if (json.is_boolean()) fake.seed("k", json.get<bool>());
    else if (json.is_number()) fake.seed("k", json.get<double>());
    else if (json.is_string()) fake.seed("k", json.get<std::string>());
    else fake.seedUnreadableObject("k");
    EXPECT_EQ(fake.hasObject("k"), c.has);
    EXPECT_EQ(fake.boolValue("k"), c.asBool);
    EXPECT_EQ(fake.doubleValue("k"), c.asDouble);
    EXPECT_EQ(fake.stringValue("k"), c.asString);
}

// Conversions run one way: true reads as 1.0, but the number 1 reads as false. A string gives the
// number it starts with, so " 8.5x" skips the space, stops at x and yields 8.5, while "yes" yields
// 0.0. Numbers and booleans are not turned into strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesFileReads,
    ::testing::Values(ReadCase{"Absent", nullptr, false, false, 0.0, std::nullopt},
                      ReadCase{"True", "true", true, true, 1.0, std::nullopt},
                      ReadCase{"False", "false", true, false, 0.0, std::nullopt},
                      ReadCase{"Float", "2.75", true, false, 2.75, std::nullopt},
                      ReadCase{"Integer", "3", true, false, 3.0, std::nullopt},
                      ReadCase{"NumberIsNotABool", "1", true, false, 1.0, std::nullopt},
                      ReadCase{"NumericString", "\" 8.5x\"", true, false, 8.5, std::string(" 8.5x")},
                      ReadCase{"WordString", "\"yes\"", true, false, 0.0, std::string("yes")},
                      ReadCase{"Null", "null", true, false, 0.0, std::nullopt},
                      ReadCase{"Array", "[1, 2]", true, false, 0.0, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A write rewrites the whole file, so a value that no typed read can return, here a list with a
// nested null, has to be carried along or it would be lost.
TEST_F(PreferencesFileTest, ValuesOfOtherTypesAreKeptWhenTheFileIsRewritten) {
    fs::create_directories(file.parent_path());
    writeText(file, R"({"Other.list": [1, {"x": null}], "Vistrel.cursorHalo": true})");
    PreferencesFile prefs(file);
    prefs.set("Vistrel.readingRail", true);
    const auto json = nlohmann::json::parse(readText(file));
    EXPECT_EQ(json["Other.list"], nlohmann::json::parse(R"([1, {"x": null}])"));
    EXPECT_EQ(json["Vistrel.cursorHalo"], true);
    EXPECT_EQ(json["Vistrel.readingRail"], true);
}

class CorruptPreferencesFile : public PreferencesFileTest, public ::testing::WithParamInterface<const char*> {};

// The damaged file is dealt with on loading, and the two writes then build a new file under the
// old name. Both writes come before the output is examined, to show that they add no further
// report.
TEST_P(CorruptPreferencesFile, IsMovedAsideIntactReportedOnceAndVistrelStartsEmpty) {
    fs::create_directories(file.parent_path());
    const std::string damaged = GetParam();
    writeText(file, damaged);

    ::testing::internal::CaptureStdout();
    PreferencesFile prefs(file);
    prefs.set("Vistrel.spokenCues", true);
    prefs.set("Vistrel.cursorHalo", false);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(prefs.hasObject("Vistrel.engineMode"));
    const auto names = entriesOf(file.parent_path());
    // An assertion that stops the test, because names[1] is used below. The two entries are the
    // new file and the copy kept aside.
    ASSERT_EQ(names.size(), 2u) << output;
    EXPECT_EQ(names[0], "preferences.json");
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(names[1].rfind("preferences.json.corrupt-", 0), 0u) << names[1];
    EXPECT_EQ(readText(file.parent_path() / names[1]), damaged);
    EXPECT_EQ(nlohmann::json::parse(readText(file)),
              nlohmann::json({{"Vistrel.spokenCues", true}, {"Vistrel.cursorHalo", false}}));

    EXPECT_EQ(output.rfind("[Vistrel] ", 0), 0u) << output;
    // One newline means one line of output for the load and both writes together.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(names[1]), std::string::npos) << output;
}

// Besides broken syntax, the cases include well-formed JSON whose top level is not an object, such
// as [1, 2] and 42, and a complete object followed by more text. They are all treated as damage.
INSTANTIATE_TEST_SUITE_P(Cases, CorruptPreferencesFile,
                         ::testing::Values("{\"Vistrel.engineMode\": \"nativeFrame\",", "", "[1, 2]", "42",
                                           "\"text\"", "\xFF\xFE{}", "{\"a\": 1} trailing"));

TEST_F(PreferencesFileTest, ASecondCorruptFileNeverOverwritesTheFirst) {
    fs::create_directories(file.parent_path());
    // No set is called in this test: loading alone moves the file away, which frees the name for
    // the second damaged file.
    writeText(file, "first damage");
    ::testing::internal::CaptureStdout();
    { PreferencesFile prefs(file); }
    writeText(file, "second damage");
    { PreferencesFile prefs(file); }
    ::testing::internal::GetCapturedStdout();

    // The contents are compared in sorted order, so nothing depends on how the kept names sort.
    // Exactly two entries also shows that loading created no new preferences.json.
    std::vector<std::string> kept;
    for (const auto& name : entriesOf(file.parent_path())) kept.push_back(readText(file.parent_path() / name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(PreferencesFileTest, AFileThatCannotBeMovedAsideIsNeverReplaced) {
    // The "file" is a directory: it cannot be parsed, and it is not ours to move.
    fs::create_directories(file);
    ::testing::internal::CaptureStdout();
    PreferencesFile prefs(file);
    prefs.set("Vistrel.spokenCues", true);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_directory(file));
    // The write could not reach the disk, but the value is still served from memory.
    EXPECT_TRUE(prefs.boolValue("Vistrel.spokenCues"));
    EXPECT_EQ(output.rfind("[Vistrel] ", 0), 0u) << output;
    // The load and the later write meet the same obstacle, and together they give one line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(PreferencesFileTest, AnUncreatableDirectoryIsReportedOnceAndValuesStayInMemory) {
    // A regular file where the directory should be: no user, root included, can create it.
    fs::create_directories(file.parent_path().parent_path());
    // Occupies the path of the innermost directory, so creating it fails on each write.
    writeText(file.parent_path(), "in the way");
    ::testing::internal::CaptureStdout();
    PreferencesFile prefs(file);
    prefs.set("Vistrel.defaultFullscreenZoom", 3.0);
    prefs.set("Vistrel.fitMode", "fitWidth");
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(prefs.doubleValue("Vistrel.defaultFullscreenZoom"), 3.0);
    EXPECT_EQ(prefs.stringValue("Vistrel.fitMode"), "fitWidth");
    EXPECT_EQ(readText(file.parent_path()), "in the way");
    EXPECT_EQ(output.rfind("[Vistrel] ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

    // Once the way is clear, the next write saves everything kept so far.
    fs::remove(file.parent_path());
    // This write stores the whole set of values and not just its own key, which is why the two
    // earlier ones turn up in the reopened file.
    prefs.set("Vistrel.spokenCues", true);
    PreferencesFile reopened(file);
    EXPECT_EQ(reopened.doubleValue("Vistrel.defaultFullscreenZoom"), 3.0);
    EXPECT_EQ(reopened.stringValue("Vistrel.fitMode"), "fitWidth");
}

TEST_F(PreferencesFileTest, WritesThroughASymbolicLinkInsteadOfReplacingIt) {
    fs::create_directories(file.parent_path());
    // The target lies outside the configuration directory, so replacing the entry there by rename
    // would break the link and leave the target at {}.
    const fs::path real = temp.path() / "dotfiles-preferences.json";
    writeText(real, "{}");
    fs::create_symlink(real, file);
    PreferencesFile prefs(file);
    prefs.set("Vistrel.readingRail", true);
    // is_symlink examines the link itself. Together with the next check it shows that the link
    // survived and the target received the data.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(nlohmann::json::parse(readText(real)), nlohmann::json({{"Vistrel.readingRail", true}}));
}

TEST_F(PreferencesFileTest, NonFiniteNumbersAreNotStored) {
    ::testing::internal::CaptureStdout();
    PreferencesFile prefs(file);
    prefs.set("zoom", 2.0);
    // JSON has no notation for infinity or NaN. Both calls must leave the earlier 2.0 in place, in
    // memory and on disk.
    prefs.set("zoom", std::numeric_limits<double>::infinity());
    prefs.set("zoom", std::nan(""));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(prefs.doubleValue("zoom"), 2.0);
    EXPECT_EQ(PreferencesFile(file).doubleValue("zoom"), 2.0);
}

// Damaged variants of a real file (flipped, dropped and inserted bytes, cut
// ends): each either loads, leaving the file as it was, or is moved aside
// intact; never a crash, never a lost byte.
TEST_F(PreferencesFileTest, DamagedFilesLoadOrAreKeptAsideByteForByte) {
    const std::string valid =
        R"({"Vistrel.engineMode": "hybrid", "Vistrel.defaultFullscreenZoom": 3.5,)"
        R"( "Vistrel.escapeExits": false, "Vistrel.readingRail": true})";
    fs::create_directories(file.parent_path());
    // The fixed seed and plain remainders, in place of a library distribution, give the same edits
    // on each run, so the round number in a failure message is enough to reproduce it.
    std::mt19937 random(20261216);
    std::string noise = "{}[]\":,.-+eE0123456789 \n\t\\nulltruefalse";
    // The brace list keeps the NUL, where a C string would end at it. 0xFF never occurs in UTF-8,
    // and 0xC3 is incomplete without a following byte.
    noise += std::string{'\0', '\xFF', '\xC3'};
    ::testing::internal::CaptureStdout();
    for (int round = 0; round < 300; ++round) {
        std::string damaged = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing or cutting can empty the text, and a remainder by a size of zero would be
        // undefined, so editing stops there.
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 4) {
                case 0: damaged[at] = noise[random() % noise.size()]; break;
                case 1: damaged.erase(at, 1); break;
                case 2: damaged.insert(at, 1, noise[random() % noise.size()]); break;
                default: damaged.resize(at); break;
            }
        }
        // Clears what the previous round left, under either name, so that the single entry
        // expected below belongs to this round.
        for (const auto& name : entriesOf(file.parent_path())) fs::remove(file.parent_path() / name);
        writeText(file, damaged);
        PreferencesFile prefs(file);
        const auto names = entriesOf(file.parent_path());
        ASSERT_EQ(names.size(), 1u) << "round " << round;
        EXPECT_EQ(readText(file.parent_path() / names[0]), damaged) << "round " << round;
        // A file left in place must really have been loadable. With exceptions turned off, parse
        // returns a discarded value on bad input, and is_object is false for that.
        if (names[0] == "preferences.json") {
            EXPECT_TRUE(nlohmann::json::parse(damaged, nullptr, false).is_object()) << "round " << round;
        } else {
            EXPECT_FALSE(prefs.hasObject("Vistrel.engineMode")) << "round " << round;
        }
    }
    ::testing::internal::GetCapturedStdout();
}

TEST(PreferencesFileLocation, FollowsXdgConfigHomeElseHomeConfig) {
    // Copies the value, because a later setenv may invalidate the pointer from getenv. nullopt
    // records that the variable was not set at all.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = saved("XDG_CONFIG_HOME");
    const auto home = saved("HOME");
    ::setenv("HOME", "/home/ada", 1);
    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    EXPECT_EQ(PreferencesFile::defaultPath(), fs::path("/srv/conf/vistrel/preferences.json"));
    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
    EXPECT_EQ(PreferencesFile::defaultPath(), fs::path("/home/ada/.config/vistrel/preferences.json"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PreferencesFile::defaultPath(), fs::path("/home/ada/.config/vistrel/preferences.json"));
    // An unset variable is unset again and not left empty. The checks above are EXPECT, which
    // continue after a failure, so this restoring step is still reached.
    xdg ? (void)::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    home ? (void)::setenv("HOME", home->c_str(), 1) : (void)::unsetenv("HOME");
}

// Switches LC_NUMERIC to a German locale for one test. When the system has
// none installed, one is compiled from the locale sources into a private
// directory (the `locales` package provides them and localedef).
class DecimalCommaLocale {
public:
    // Tries the installed locale first and builds one only if that fails. On any failure the
    // object stays inactive and throws nothing, leaving the test to decide.
    DecimalCommaLocale() {
        if (activate()) return;
        std::string dir = (fs::temp_directory_path() / "vistrel-locale-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        // Recorded before localedef runs, so the destructor removes the directory even when the
        // build fails.
        generatedDir_ = dir;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        // localedef can return non-zero for mere warnings although it wrote the locale, so the
        // failure counts only if the output is missing too.
        if (std::system(command.c_str()) != 0 && !fs::exists(fs::path(dir) / "de_DE.UTF-8")) return;
        const char* old = std::getenv("LOCPATH");
        if (old) savedLocPath_ = old;
        ::setenv("LOCPATH", dir.c_str(), 1);
        activate();
    }
    // LOCPATH is restored if a value was saved, unset if it was introduced here, and left alone
    // when the installed locale sufficed.
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (savedLocPath_) ::setenv("LOCPATH", savedLocPath_->c_str(), 1);
        else if (!generatedDir_.empty()) ::unsetenv("LOCPATH");
        std::error_code ec;
        if (!generatedDir_.empty()) fs::remove_all(generatedDir_, ec);
    }
    bool active() const { return active_; }

private:
    // Being accepted by setlocale is not enough: the decimal point must really be a comma, or the
    // test would prove nothing.
    bool activate() {
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                  std::string(std::localeconv()->decimal_point) == ",";
        return active_;
    }

    bool active_ = false;
    fs::path generatedDir_;
    std::optional<std::string> savedLocPath_;
};

TEST_F(PreferencesFileTest, NumbersAreTheSameUnderADecimalCommaLocale) {
    fs::create_directories(file.parent_path());
    writeText(file, R"({"handWritten": 1.25, "asText": "3.5"})");
    DecimalCommaLocale german;
    // Skips instead of failing, since a machine without the locale says nothing about
    // PreferencesFile.
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale: neither de_DE.UTF-8 nor localedef is available";
    {
        PreferencesFile prefs(file);
        EXPECT_EQ(prefs.doubleValue("handWritten"), 1.25);
        // A conversion that follows the locale would stop at the point and read 3 from "3.5".
        EXPECT_EQ(prefs.doubleValue("asText"), 3.5);
        prefs.set("Vistrel.defaultFullscreenZoom", 2.5);
        prefs.set("eight", 8.01);
    }
    const std::string text = readText(file);
    EXPECT_NE(text.find("2.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("2,5"), std::string::npos) << text;
    // The German locale is still active here, so the written numbers are read back under it as
    // well.
    PreferencesFile reopened(file);
    EXPECT_EQ(reopened.doubleValue("Vistrel.defaultFullscreenZoom"), 2.5);
    EXPECT_EQ(reopened.doubleValue("eight"), 8.01);
    EXPECT_EQ(reopened.doubleValue("handWritten"), 1.25);
}

TEST(FakePreferencesTest, RecordsWritesInOrderButNotSeeds) {
    testing::FakePreferences fake;
    fake.seed("Vistrel.escapeExits", false);
    fake.set("Vistrel.spokenCues", false);
    fake.set("Vistrel.engineMode", "nativeFrame");
    fake.set("Vistrel.defaultFullscreenZoom", 3.0);
    EXPECT_EQ(fake.writtenKeys(),
              (std::vector<std::string>{"Vistrel.spokenCues", "Vistrel.engineMode", "Vistrel.defaultFullscreenZoom"}));
    // Index 1 is the second write, as the seed takes no place. The explicit std::string makes the
    // expected value text and not a bool.
    EXPECT_EQ(fake.writes()[1].value, PreferenceValue(std::string("nativeFrame")));
    EXPECT_TRUE(fake.hasObject("Vistrel.escapeExits"));
    EXPECT_EQ(fake.value("Vistrel.defaultFullscreenZoom"), PreferenceValue(3.0));
}

}  // namespace
}  // namespace vistrel
