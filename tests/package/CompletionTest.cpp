// vistrelctl's bash completion, run for real: a clean bash (no bash-completion
// package, `set -u` on, as a strict user shell has it) sources the script
// that gets installed, calls the function `complete -p vistrelctl` names with
// the words of a partial command line, and prints what it offers.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"
#include "input/ControlCommandTable.hpp"

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::TemporaryDirectory;

constexpr double kShellTimeout = 30.0;
constexpr std::string_view kReplyPrefix = "reply: ";
constexpr std::string_view kEndMarker = "completion finished";

// $1 is the script, the other arguments COMP_WORDS. Everything the harness
// needs is set before the variables are listed, so a name that appears
// afterwards can only come from the completion function. Errors go to
// standard output, where they spoil the reply; the end marker shows that
// `set -u` did not abort the shell.
constexpr const char* kHarness = R"(set -u
exec 2>&1
source "$1" || exit 1
shift
spec=$(complete -p vistrelctl) || exit 1
function=${spec##*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
name=
reply=
before=
before=$(compgen -v)
"$function" vistrelctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for name in $(compgen -v); do
    [[ $'\n'$before$'\n' == *$'\n'$name$'\n'* ]] || echo "leaked: $name"
done
for reply in "${COMPREPLY[@]}"; do
    echo "reply: $reply"
done
echo "completion finished"
)";

struct Completion {
    std::set<std::string> offered;
    std::vector<std::string> otherLines;  // errors and leaked variables
    bool finished = false;
};

// The words of a command line as bash hands them to a completion function:
// split at spaces, with an empty last word when the line ends in one.
std::vector<std::string> commandWords(std::string_view line) {
    std::vector<std::string> words{""};
    for (char c : line) {
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

Completion complete(std::string_view line) {
    std::vector<std::string> argv{"bash", "--norc", "--noprofile", "-c", kHarness, "completion-harness",
                                  VISTREL_SOURCE_DIR "/packaging/completion/vistrelctl.bash"};
    for (auto& word : commandWords(line)) argv.push_back(std::move(word));
    Completion completion;
    auto shell = ChildProcess::start(argv, {}, ChildProcess::Output::pipe);
    if (!shell) {
        completion.otherLines.push_back("bash could not be started");
        return completion;
    }
    while (auto output = shell->readLine(kShellTimeout)) {
        const std::string_view text = *output;
        if (text.starts_with(kReplyPrefix)) {
            completion.offered.insert(std::string(text.substr(kReplyPrefix.size())));
        } else if (text == kEndMarker) {
            completion.finished = true;
        } else {
            completion.otherLines.push_back(*output);
        }
    }
    shell->waitForExit(kShellTimeout);
    return completion;
}

void expectCleanRun(const Completion& completion) {
    EXPECT_TRUE(completion.finished) << "the shell stopped inside the completion function";
    EXPECT_TRUE(completion.otherLines.empty()) << "first unexpected line: " << completion.otherLines.front();
}

struct CompletionCase {
    const char* name;
    const char* line;
    std::set<std::string> offered;
};

// Failures name the command line rather than the row's bytes.
void PrintTo(const CompletionCase& row, std::ostream* out) { *out << '"' << row.line << '"'; }

const std::set<std::string> kFilters{"normal", "smartInvert", "yellowOnBlack", "amberNight", "grayscale"};
const std::set<std::string> kSwitches{"on", "off"};

const CompletionCase kCases[] = {
    {"CommandWordFromItsStart", "vistrelctl fil", {"filter"}},
    {"EveryCommandSharingThePrefix", "vistrelctl sp", {"speak", "speak-window"}},
    {"SynonymOfACommand", "vistrelctl fulls", {"fullscreen"}},
    {"UnknownCommandPrefix", "vistrelctl frob", {}},
    {"EveryFilter", "vistrelctl filter ", kFilters},
    {"FilterFromItsStart", "vistrelctl filter sm", {"smartInvert"}},
    {"FilterAfterAnUpperCaseCommand", "vistrelctl FILTER g", {"grayscale"}},
    {"EveryPanMode", "vistrelctl pan ", {"locked", "edgePush", "cursorFollow"}},
    {"BothProfiles", "vistrelctl profile ", {"studio", "low-vision"}},
    {"SwitchOfChrome", "vistrelctl chrome ", kSwitches},
    {"SwitchOfChromesSynonym", "vistrelctl border o", kSwitches},
    {"SwitchOfHalo", "vistrelctl halo of", {"off"}},
    {"SwitchOfAutostart", "vistrelctl autostart ", kSwitches},
    {"TrackingTargets", "vistrelctl track ", {"focus", "caret"}},
    {"SwitchAfterATrackingTarget", "vistrelctl track focus ", kSwitches},
    {"NoSwitchAfterAnUnknownTarget", "vistrelctl track sideways ", {}},
    {"NothingAfterATrackingSwitch", "vistrelctl track caret on ", {}},
    {"NothingForAZoomFactor", "vistrelctl zoom ", {}},
    {"NothingAfterAZoomFactor", "vistrelctl zoom 3 ", {}},
    {"NothingAfterAFilter", "vistrelctl filter grayscale ", {}},
    {"NothingForACommandWithoutValue", "vistrelctl ping ", {}},
    {"OptionFromItsStart", "vistrelctl --so", {"--socket"}},
    {"VersionOption", "vistrelctl --v", {"--version"}},
    {"EveryOption", "vistrelctl -", {"--socket", "--help", "-h", "--version"}},
    {"NoOptionAfterTheCommand", "vistrelctl zoom --", {}},
    {"NoOptionAfterACommandWithoutValue", "vistrelctl status --so", {}},
    {"CommandAfterTheSocketPath", "vistrelctl --socket /tmp/other.sock fil", {"filter"}},
    {"NothingAfterHelp", "vistrelctl --help ", {}},
    {"NothingAfterVersion", "vistrelctl --version f", {}},
};

class CompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionTest, OffersWhatTheCommandLineAllowsThere) {
    const CompletionCase& row = GetParam();
    const Completion completion = complete(row.line);
    expectCleanRun(completion);
    EXPECT_EQ(completion.offered, row.offered) << "for the line \"" << row.line << "\"";
}

INSTANTIATE_TEST_SUITE_P(VistrelctlBash, CompletionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

// The command words come from the socket's own table, so a command added to
// or removed from it without the script is caught here.
TEST(VistrelctlBashCompletion, OffersExactlyTheSocketsCommandWords) {
    std::set<std::string> tableWords;
    for (const ControlCommand& command : controlCommandTable()) {
        for (std::string_view word : command.words) tableWords.insert(std::string(word));
    }
    const Completion completion = complete("vistrelctl ");
    expectCleanRun(completion);
    EXPECT_EQ(completion.offered, tableWords);
}

TEST(VistrelctlBashCompletion, OffersFilesForTheSocketPath) {
    const TemporaryDirectory directory;
    directory.write("vistrel.sock", "");
    directory.write("vistrel-other.sock", "");
    directory.write("unrelated", "");
    const std::string base = directory.path().string();
    const Completion completion = complete("vistrelctl --socket " + base + "/vis");
    expectCleanRun(completion);
    EXPECT_EQ(completion.offered, (std::set<std::string>{base + "/vistrel.sock", base + "/vistrel-other.sock"}));
}

#ifdef VISTRELCTL_PATH
// Every option the client documents in its own help can be completed.
TEST(VistrelctlBashCompletion, OffersEveryOptionOfTheClientsHelp) {
    auto client = ChildProcess::start({VISTRELCTL_PATH, "--help"}, {}, ChildProcess::Output::pipe);
    ASSERT_TRUE(client);
    std::set<std::string> helpOptions;
    while (auto line = client->readLine(kShellTimeout)) {
        std::string word;
        for (char c : *line + " ") {
            if (c == ' ' || c == '[' || c == ']' || c == '|' || c == ',') {
                if (word.size() > 1 && word.front() == '-') helpOptions.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    EXPECT_EQ(client->waitForExit(kShellTimeout), 0);
    ASSERT_FALSE(helpOptions.empty());
    const Completion completion = complete("vistrelctl -");
    expectCleanRun(completion);
    for (const std::string& option : helpOptions) {
        EXPECT_TRUE(completion.offered.contains(option)) << option << " is not completed";
    }
}
#endif

}  // namespace
}  // namespace vistrel
