/*
 * Checks that a bug report reaches the clipboard and the mail draft with the same text.
 * submitBugReport() runs against a recording clipboard and URL opener, and the two helpers below
 * take the recorded mailto address apart again, so the report is compared after a full round trip
 * through percent-encoding. Further tests cover a refused draft, the announcement to subscribers
 * and the encoder by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSystemInfo.hpp"
#include "PlatformScope.hpp"
#include "RecordingClipboard.hpp"
#include "RecordingUrlOpener.hpp"
#include "platform/Platform.hpp"
#include "services/DiagnosticsReport.hpp"
#include "services/ProductServices.hpp"

namespace vistrel {
namespace {

// Undoes percent-encoding the way a mail application reads a mailto query
// value ('+' stays '+').
std::string percentDecode(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits have to be there: "%41" at the very end is still decoded, while a trailing
        // "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step skips the percent sign.
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

// The query items of an address, split at '&' and the first '=', in order.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& address) {
    std::vector<std::pair<std::string, std::string>> items;
    const auto question = address.find('?');
    if (question == std::string::npos) return items;
    std::size_t start = question + 1;
    // Runs at least once, so an address that ends in '?' gives one empty item, and a trailing '&'
    // adds another.
    for (;;) {
        const auto end = address.find('&', start);
        const std::string item = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Without '=' the whole item becomes the name and the value is empty. Only the first '='
        // splits, and decoding comes after splitting, so an encoded '&' or '=' stays part of its
        // value.
        const auto equals = item.find('=');
        items.emplace_back(percentDecode(item.substr(0, equals)),
                           equals == std::string::npos ? "" : percentDecode(item.substr(equals + 1)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

class DiagnosticsReportTest : public ::testing::Test {
protected:
    Platform platform() {
        Platform p;
        p.systemInfo = &system;
        p.clipboard = &clipboard;
        p.urlOpener = &opener;
        return p;
    }

    testing::FakeSystemInfo system;
    testing::RecordingClipboard clipboard;
    testing::RecordingUrlOpener opener;
    // Declared last because platform() hands out the addresses of the three fakes above, which
    // have to exist by then.
    testing::PlatformScope scope{platform()};
};

struct ContextCase {
    const char* name;
    std::string context;
};

class ReportContexts : public DiagnosticsReportTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ReportContexts, MailDraftAndClipboardCarryTheReportUnchanged) {
    const std::string& context = GetParam().context;
    // Old contents that the report has to replace, not add to.
    clipboard.contents = "something the user copied earlier";
    ProductServices coordinator({"https://example.invalid/releases/versions.json"});
    coordinator.submitBugReport(context);

    const std::string report = "Product: Vistrel (0.2.0)\nOS: " + system.version + "\nContext:\n" + context;
    EXPECT_EQ(clipboard.contents, report);
    EXPECT_EQ(clipboard.writes, 1);
    ASSERT_EQ(opener.opened.size(), 1u);
    const std::string& address = opener.opened[0];
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(address.rfind("mailto:support@ostrand.app?subject=Vistrel%20Bug%20Report&body=", 0), 0u) << address;
    const auto items = queryItems(address);
    // A raw '&' in the context would show up here: "a&subject=x?y=z&body=w" would add two more
    // items to the subject and the body.
    ASSERT_EQ(items.size(), 2u) << address;
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"subject", "Vistrel Bug Report"}));
    EXPECT_EQ(items[1].first, "body");
    // The context "%41" has to travel as "%2541"; with its percent sign left raw it would come
    // back as "A".
    EXPECT_EQ(items[1].second, report);
    // Nothing that would end the value or the address early stays raw.
    EXPECT_EQ(address.find_first_of(" \n\r#", 0), std::string::npos) << address;
    EXPECT_EQ(coordinator.checkStatus(), "Diagnostic report copied to clipboard and opened email draft.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportContexts,
    ::testing::Values(ContextCase{"empty", ""},
                      ContextCase{"statusLine", "Ready (F3 Zoom \u00B7 Alt+F3 Box-Zoom \u00B7 Alt+Scroll Scale)"},
                      ContextCase{"queryCharacters", "a&subject=x?y=z&body=w"},
                      ContextCase{"lines", "first line\nsecond line\r\nthird\n"},
                      ContextCase{"percentPlusHash", "100% + 1 # not a fragment %41"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticsReportTest, AnEmptyContextEndsWithTheHeading) {
    const std::string report = DiagnosticsReport::compose("Linux", "");
    EXPECT_EQ(report, "Product: Vistrel (0.2.0)\nOS: Linux\nContext:\n");
}

TEST_F(DiagnosticsReportTest, ARefusedDraftStillFillsTheClipboardAndTheStatus) {
    opener.accept = false;
    ProductServices coordinator({"https://example.invalid/releases/versions.json"});
    coordinator.submitBugReport("ctx");
    // The recorder lists the address even though it refuses it, which shows that the draft was
    // attempted.
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(clipboard.contents, "Product: Vistrel (0.2.0)\nOS: " + system.version + "\nContext:\nctx");
    EXPECT_EQ(coordinator.checkStatus(), "Diagnostic report copied to clipboard and opened email draft.");
}

TEST_F(DiagnosticsReportTest, TheReportStatusReplacesTheLastCheckStatus) {
    ProductServices coordinator({"https://example.invalid/releases/versions.json"});
    coordinator.submitBugReport("one");
    int announcements = 0;
    // Subscribed after the first report, so only the second is counted. The status text is the
    // same both times, and it is still announced, once.
    coordinator.subscribe([&] { ++announcements; });
    coordinator.submitBugReport("two");
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(clipboard.contents.substr(clipboard.contents.size() - 3), "two");
}

TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(DiagnosticsReport::percentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(DiagnosticsReport::percentEncode(" &=?+#/%\n"), "%20%26%3D%3F%2B%23%2F%25%0A");
    // Encoding works byte by byte, so one character of two UTF-8 bytes becomes two escapes.
    EXPECT_EQ(DiagnosticsReport::percentEncode("\xC3\xBC"), "%C3%BC");
    // The recipient's '@' stays as it is; the encoding is for the subject and the body.
    EXPECT_EQ(DiagnosticsReport::mailtoAddress("a@b.c", "s", "b"), "mailto:a@b.c?subject=s&body=b");
}

}  // namespace
}  // namespace vistrel
