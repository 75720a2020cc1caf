/*
 * Exercises two things: the JSON versions feed, which must be accepted or refused as a whole, and
 * the ordering of dotted version strings. One table feeds raw bodies to decode and looks just at
 * whether a value comes back, and two further tests check the values it keeps and that they don't
 * change with the locale. A second table compares version pairs through
 * ProductServices::isVersion. The last test looks at VersionNumbers::parse directly, whose dropped
 * pieces explain the odd rows of that table.
 */
#include <gtest/gtest.h>

#include <string>

#include "DecimalCommaLocale.hpp"
#include "services/ProductServices.hpp"
#include "services/StageVersionsFeed.hpp"
#include "services/VersionNumbers.hpp"

namespace vistrel {
namespace {

// ---- decoding ----

struct FeedCase {
    const char* name;
    const char* body;
    // True when decode returns a feed at all; this table never looks at what the feed contains.
    bool readable;
};

class VersionsFeedDecode : public ::testing::TestWithParam<FeedCase> {};

// The body is printed on failure because the expectation compares two bools, which say nothing
// about the input.
TEST_P(VersionsFeedDecode, ReadableOnlyWhenEveryEntryHasTheRightShape) {
    EXPECT_EQ(StageVersionsFeed::decode(GetParam().body).has_value(), GetParam().readable) << GetParam().body;
}

// Three rules run through the rows. Unknown members are ignored at any of the levels tried,
// whatever their type. An optional member may be missing or null, but a wrong type such as a
// number for notes is an error, and version may be neither missing nor null. One bad entry refuses
// the whole feed: the body with a good "vistrel" and an "x" whose pageURL is an array gives no
// feed, not a feed with one product. The name column becomes part of the test name, so it must be
// unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionsFeedDecode,
    ::testing::Values(
        FeedCase{"minimal", R"({"products":{"vistrel":{"version":"0.3.0"}}})", true},
        FeedCase{"noProducts", R"({"products":{}})", true},
        FeedCase{"unknownKeysEverywhere",
                 R"({"schema":2,"products":{"vistrel":{"version":"1","channel":{"x":[1.5]}}},"extra":null})", true},
        FeedCase{"allOptionalMembers",
                 R"({"products":{"vistrel":{"version":"1","notes":"n","pageURL":"u","macDownloadURL":"d"}}})", true},
        FeedCase{"nullOptionalIsAbsent", R"({"products":{"vistrel":{"version":"1","notes":null}}})", true},
        FeedCase{"missingProducts", R"({"product":{}})", false},
        FeedCase{"productsNotAnObject", R"({"products":[]})", false},
        FeedCase{"topLevelArray", R"([{"products":{}}])", false},
        FeedCase{"topLevelString", R"("products")", false},
        FeedCase{"entryNotAnObject", R"({"products":{"vistrel":"0.3.0"}})", false},
        FeedCase{"versionMissing", R"({"products":{"vistrel":{"notes":"n"}}})", false},
        FeedCase{"versionNull", R"({"products":{"vistrel":{"version":null}}})", false},
        FeedCase{"versionANumber", R"({"products":{"vistrel":{"version":0.3}}})", false},
        FeedCase{"keysAreCaseSensitive", R"({"products":{"vistrel":{"Version":"1"}}})", false},
        FeedCase{"notesANumber", R"({"products":{"vistrel":{"version":"1","notes":5}}})", false},
        FeedCase{"otherProductBadURL", R"({"products":{"vistrel":{"version":"1"},"x":{"version":"2","pageURL":[]}}})",
                 false},
        FeedCase{"otherProductWithoutVersion", R"({"products":{"vistrel":{"version":"1"},"x":{"notes":"n"}}})", false},
        FeedCase{"trailingGarbage", R"({"products":{}} x)", false},
        FeedCase{"htmlPage", "<html><body>404 Not Found</body></html>", false},
        FeedCase{"empty", "", false},
        FeedCase{"invalidUtf8InAString", "{\"products\":{\"vistrel\":{\"version\":\"1\xff\"}}}", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionsFeedDecodeValues, KeepsTheEntriesItRead) {
    const auto feed = StageVersionsFeed::decode(
        R"({"products":{"vistrel":{"version":"0.3.1","notes":"Faster.","pageURL":"https://x/p"},"other":{"version":"9"}}})");
    // Asserted, not expected, because the lines below dereference the optional.
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->products.size(), 2u);
    const auto& entry = feed->products.at("vistrel");
    EXPECT_EQ(entry.version, "0.3.1");
    EXPECT_EQ(entry.notes, "Faster.");
    EXPECT_EQ(entry.pageURL, "https://x/p");
    // The body has no macDownloadURL, and that must read as nullopt, not as an empty string.
    EXPECT_EQ(entry.macDownloadURL, std::nullopt);
}

// Numbers only appear in unknown members, but the parser must not read them
// differently (or fail) under a decimal-comma locale.
TEST(VersionsFeedDecodeValues, DecodesTheSameUnderADecimalCommaLocale) {
    // Holds a fraction, an exponent and a string with a comma, so a parser that took the decimal
    // separator from the locale would stumble on the first number or change the result.
    const char* body = R"({"rate":1.25,"products":{"vistrel":{"version":"0.10.2","size":3.5e2,"notes":"1,5"}}})";
    // Decoded before the locale object exists, so this is the reference the second result is held
    // against.
    const auto before = StageVersionsFeed::decode(body);
    ASSERT_TRUE(before);
    testing::DecimalCommaLocale german;
    // Machines without such a locale skip the rest, since a comparison under the unchanged locale
    // would prove nothing.
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale available";
    const auto after = StageVersionsFeed::decode(body);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before);
    EXPECT_EQ(StageEditionState::fromFileText(R"({"edition":"classroom","n":2.5})"),
              (StageEditionState{true, "", false}));
}

// ---- version comparison ----

struct VersionCase {
    const char* candidate;
    const char* reference;
    // True only for strictly newer; versions that compare equal expect false.
    bool newer;
};

class IsVersionNewer : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsVersionNewer, ComparesNumbersPositionByPosition) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(ProductServices::isVersion(c.candidate, c.reference), c.newer)
        << "'" << c.candidate << "' newer than '" << c.reference << "'";
}

// Pieces that are not whole integers vanish before the comparison, which decides several rows.
// "1.0.0-beta" becomes 1, 0 and equals 1, 0, 0, so it is not newer. "99999999999999999999.5" loses
// its first piece and is left with 5, which is below 6. The empty string has no numbers and equals
// "0", yet it is above "-1.", were that tried, just as "0" is above "-1". No name generator is
// given, so the tests are numbered by row and inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, IsVersionNewer,
                         ::testing::Values(VersionCase{"0.3.0", "0.2.0", true},
                                           VersionCase{"0.2.0", "0.2.0", false},
                                           VersionCase{"0.2.0", "0.3.0", false},
                                           VersionCase{"0.10.0", "0.2.0", true},  // numeric, not textual
                                           VersionCase{"2", "10", false},
                                           VersionCase{"10", "9", true},
                                           VersionCase{"0.2", "0.2.0", false},  // trailing zeros are equal
                                           VersionCase{"0.2.0.1", "0.2", true},
                                           VersionCase{"1.0.0-beta", "1.0.0", false},
                                           VersionCase{"1.x.3", "1.2", true},  // compares as 1.3
                                           VersionCase{"", "0", false},
                                           VersionCase{"", "0.0.1", false},
                                           VersionCase{"0.0.1", "", true},
                                           VersionCase{".1.", "1", false},
                                           VersionCase{"1..2", "1.1", true},
                                           VersionCase{"+3", "2", true},
                                           VersionCase{"-1", "0", false},
                                           VersionCase{"0", "-1", true},
                                           VersionCase{"+", "0", false},
                                           VersionCase{" 3", "2", false},  // a space makes it no number
                                           VersionCase{"99999999999999999999.5", "6", false},  // overflow dropped
                                           VersionCase{"9223372036854775807", "9223372036854775806", true}));

// A dropped piece leaves no gap: in "+1.-2.3a.4" the "3a" goes and the 4 moves up to third place.
// Signs are accepted, and empty pieces between dots add nothing.
TEST(VersionNumbersParse, DropsPiecesThatAreNotWholeIntegers) {
    EXPECT_EQ(VersionNumbers::parse("1.0.0-beta"), (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(VersionNumbers::parse("+1.-2.3a.4"), (std::vector<std::int64_t>{1, -2, 4}));
    EXPECT_EQ(VersionNumbers::parse("...."), (std::vector<std::int64_t>{}));
    // The smallest 64-bit value has a magnitude one above the largest positive one, so parsing the
    // digits first and negating afterwards would overflow here.
    EXPECT_EQ(VersionNumbers::parse("-9223372036854775808"), (std::vector<std::int64_t>{INT64_MIN}));
}

}  // namespace
}  // namespace vistrel
