/*
 * Checks how control commands are read and answered: which texts count as a zoom factor, how
 * command words are lowered, that the command table has no duplicates, and that numbers in
 * requests and replies ignore the process's locale. The first three call the parsing functions and
 * the table directly; the last sends JSON requests through ControlRequest to a real store and
 * reads the zoom back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "DecimalCommaLocale.hpp"
#include "StoreFixture.hpp"
#include "input/ControlCommandTable.hpp"
#include "input/ControlHooks.hpp"
#include "input/ControlRequest.hpp"

namespace vistrel {
namespace {

TEST(ZoomArgument, OnlyAWholeNumberIsAFactor) {
    struct Case {
        const char* text;
        std::optional<double> factor;
    };
    const Case cases[] = {
        {"3", 3.0},     {"2.75", 2.75}, {"+4", 4.0},        {"1e1", 10.0},         {".5", 0.5},
        {"-2", -2.0},   {"abc", {}},    {"", {}},           {" 3", {}},            {"3 ", {}},
        {"3x", {}},     {"2,5", {}},    {"+", {}},          {"+-3", {}},           {"nan", {}},
        {"0x10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty optional means that the text is no number as a whole; leading or trailing
        // spaces and leftover characters are enough for that.
        EXPECT_EQ(parseZoomFactor(c.text), c.factor);
    }
    // Infinity is a number; the zoom's own bounds take care of it.
    EXPECT_EQ(parseZoomFactor("inf"), std::numeric_limits<double>::infinity());
}

TEST(CommandWord, OnlyASCIILettersAreLowered) {
    EXPECT_EQ(lowerCasedCommandWord("SPEAK-Window"), "speak-window");
    EXPECT_EQ(lowerCasedCommandWord("\xC3\x84UGE"), "\xC3\x84uge");  // UTF-8 bytes stay intact
}

TEST(ControlCommands, EveryWordAppearsOnceInTheTable) {
    std::vector<std::string_view> words;
    for (const auto& command : controlCommandTable()) {
        for (auto word : command.words) {
            // The list grows across commands, so a word repeated within one command is caught as
            // well as one shared by two.
            EXPECT_EQ(std::count(words.begin(), words.end(), word), 0) << word;
            // Table words have to be lower-case already: a lowered word could never equal one that
            // contains a capital.
            EXPECT_EQ(lowerCasedCommandWord(word), word);
            words.push_back(word);
        }
    }
}

class DecimalCommaReplies : public testing::StoreFixture {};

// Replies and the zoom argument read and write numbers with a '.', whatever
// the process's numeric locale says.
TEST_F(DecimalCommaReplies, NumbersDoNotFollowTheLocale) {
    makeStore();
    ControlHooks hooks;
    hooks.commands = [this]() -> StageCommands& { return commands(); };
    testing::DecimalCommaLocale german;
    // Without such a locale the checks below would pass without proving anything.
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale available";
    desktop.setMouseGlobal({400, 300});
    const auto reply = ControlRequest::answer(R"({"args":["zoom","3.5"]})", hooks);
    ASSERT_TRUE(reply);
    EXPECT_EQ(store->extraZoom(), 3.5);
    EXPECT_NE(reply->find("\"extraZoom\": 3.5"), std::string::npos) << *reply;
    EXPECT_NE(reply->find("\"defaultFullscreenZoom\": 2.5"), std::string::npos) << *reply;
    // The request is still answered, and the zoom falls from 3.5 back to the default 2.5. Reading
    // up to the comma would have given 3.
    EXPECT_EQ(ControlRequest::answer(R"({"args":["zoom","3,5"]})", hooks).has_value(), true);
    EXPECT_EQ(store->extraZoom(), 2.5);  // "3,5" is no number here either
}

}  // namespace
}  // namespace vistrel
