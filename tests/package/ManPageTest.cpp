// The manual pages against what the programs really have: each command word
// of the socket and each mode value it accepts, each environment variable the
// sources read and each option the programs print in their help has an entry
// in the matching section of the page. The pages render without a warning
// (as lintian's check demands) and carry the build's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"
#include "ToolRun.hpp"
#include "input/ControlCommandTable.hpp"
#include "model/ModeTable.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "model/ZoomProfile.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::readFileBytes;
using testing::shellQuoted;

constexpr double kRenderTimeout = 60.0;

fs::path configuredPage(std::string_view page) {
    return fs::path(VISTREL_PACKAGING_BINARY_DIR) / "man" / (std::string(page) + ".1");
}

// Runs a shell command line; its standard output, one string per line.
std::vector<std::string> shellOutput(const std::string& commandLine, const std::vector<std::string>& environment) {
    std::vector<std::string> lines;
    auto shell = ChildProcess::start({"sh", "-c", commandLine}, environment, ChildProcess::Output::pipe);
    if (!shell) return {"sh could not be started"};
    while (auto line = shell->readLine(kRenderTimeout)) lines.push_back(*line);
    shell->waitForExit(kRenderTimeout);
    return lines;
}

// What the reader sees: the page as plain text.
std::vector<std::string> renderedText(std::string_view page) {
    return shellOutput("man -E UTF-8 -l " + shellQuoted(configuredPage(page)) + " 2>&1",
                       {"LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "MANROFFSEQ="});
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words of a text: runs of letters, digits, '_' and '-'.
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (isNameCharacter(c) || c == '-') {
            word += c;
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// A line of roff as plain text: without its request name, font changes,
// quotes and special characters; "\-" is the '-' the reader types.
std::string plainText(std::string_view roff) {
    if (roff.starts_with('.')) {
        const auto space = roff.find(' ');
        roff = space == std::string_view::npos ? std::string_view() : roff.substr(space + 1);
    }
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] == '"') {
            text += ' ';
        } else if (roff[i] != '\\' || i + 1 == roff.size()) {
            text += roff[i];
        } else if (const char escape = roff[++i]; escape == '-') {
            text += '-';
        } else {
            if (escape == 'f') i += 1;  // \fB, \fR, \fI
            if (escape == '(') i += 2;  // \(aq, \(em ...
            if (escape != '%' && escape != '&') text += ' ';
        }
    }
    return text;
}

// The words of the terms of a section's list (the line after each .TP or
// .TQ) in the page as configured: what the section lists, not what its
// prose happens to mention.
std::set<std::string> listedTerms(std::string_view page, std::string_view section) {
    std::istringstream source(readFileBytes(configuredPage(page)));
    std::string terms;
    bool inSection = false;
    bool termNext = false;
    for (std::string line; std::getline(source, line);) {
        if (line.starts_with(".SH ")) {
            inSection = wordsOf(plainText(line)) == wordsOf(std::string(section));
            termNext = false;
        } else if (inSection && (line == ".TP" || line == ".TQ")) {
            termNext = true;
        } else if (inSection && termNext && !line.starts_with(".\\\"")) {
            terms += plainText(line) + "\n";
            termNext = false;
        }
    }
    return wordsOf(terms);
}

std::set<std::string> socketCommandWords() {
    std::set<std::string> words;
    for (const ControlCommand& command : controlCommandTable()) {
        for (std::string_view word : command.words) words.insert(std::string(word));
    }
    return words;
}

template <class Mode>
void addRawValues(std::set<std::string>& values) {
    for (const auto& row : ModeTraits<Mode>::rows) values.insert(std::string(row.raw));
}

// The values the socket's mode-valued commands accept, from the modes' own tables.
std::set<std::string> socketModeValues() {
    std::set<std::string> values;
    addRawValues<VisionFilterMode>(values);
    addRawValues<ZoomPanMode>(values);
    addRawValues<ZoomProfile>(values);
    return values;
}

// The names given as string literals to the functions that read the
// environment: getenv("NAME"), qgetenv("NAME"), qEnvironmentVariableIsSet("NAME")...
std::set<std::string> variablesReadIn(std::string_view text) {
    std::set<std::string> names;
    for (std::string_view reader : {"secure_getenv", "getenv", "qgetenv", "qEnvironmentVariable"}) {
        for (auto at = text.find(reader); at != std::string_view::npos; at = text.find(reader, at + 1)) {
            if (at > 0 && isNameCharacter(text[at - 1])) continue;  // part of a longer name
            std::size_t i = at + reader.size();
            if (reader == "qEnvironmentVariable") {
                while (i < text.size() && isNameCharacter(text[i])) ++i;
            }
            const auto skipSpaces = [&] {
                while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
            };
            skipSpaces();
            if (i >= text.size() || text[i] != '(') continue;
            ++i;
            skipSpaces();
            if (i >= text.size() || text[i] != '"') continue;
            const std::size_t nameStart = ++i;
            while (i < text.size() && isNameCharacter(text[i])) ++i;
            if (i < text.size() && text[i] == '"' && i > nameStart) {
                names.insert(std::string(text.substr(nameStart, i - nameStart)));
            }
        }
    }
    return names;
}

// Each environment variable the sources read by name, with the programs whose
// pages must describe it: vistrelctl's own sources for vistrelctl(1),
// everything else (the application and its libraries) for vistrel(1).
std::map<std::string, std::set<std::string>> environmentVariablesRead() {
    const fs::path source(VISTREL_SOURCE_DIR);
    const std::string clientSources = (source / "tools" / "vistrelctl").string() + "/";
    std::map<std::string, std::set<std::string>> variables;
    for (const char* tree : {"src", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / tree)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".h")) continue;
            const char* program = entry.path().string().starts_with(clientSources) ? "vistrelctl" : "vistrel";
            for (const std::string& name : variablesReadIn(readFileBytes(entry.path()))) {
                variables[name].insert(program);
            }
        }
    }
    return variables;
}

// Whether configure_file left an @NAME@ behind.
bool hasPlaceholder(std::string_view text) {
    for (auto at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && isNameCharacter(text[end])) ++end;
        if (end > at + 1 && end < text.size() && text[end] == '@') return true;
    }
    return false;
}

std::string missingFrom(const std::set<std::string>& wanted, const std::set<std::string>& present) {
    std::string missing;
    for (const std::string& word : wanted) {
        if (!present.contains(word)) missing += " " + word;
    }
    return missing;
}

TEST(VistrelctlManPage, DescribesEverySocketCommandWord) {
    const auto commands = listedTerms("vistrelctl", "COMMANDS");
    const auto words = socketCommandWords();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(missingFrom(words, commands), "") << "command words missing from COMMANDS of vistrelctl(1)";
}

TEST(VistrelctlManPage, DescribesEveryModeValueTheSocketAccepts) {
    const auto commands = listedTerms("vistrelctl", "COMMANDS");
    EXPECT_EQ(missingFrom(socketModeValues(), commands), "") << "values missing from COMMANDS of vistrelctl(1)";
}

TEST(ManPages, DescribeEveryEnvironmentVariableTheSourcesRead) {
    const std::map<std::string, std::set<std::string>> documented{
        {"vistrel", listedTerms("vistrel", "ENVIRONMENT")},
        {"vistrelctl", listedTerms("vistrelctl", "ENVIRONMENT")},
    };
    const auto variables = environmentVariablesRead();
    ASSERT_FALSE(variables.empty()) << "no environment variable found in the sources: the scan is broken";
    for (const auto& [variable, programs] : variables) {
        for (const std::string& program : programs) {
            EXPECT_TRUE(documented.at(program).contains(variable))
                << variable << " is read but missing from ENVIRONMENT of " << program << "(1)";
        }
    }
}

// The shell completion is a third copy of the command list.
TEST(CompletionScripts, NameEverySocketCommandWord) {
    const fs::path scripts = fs::path(VISTREL_SOURCE_DIR) / "packaging" / "completion";
    for (const char* script : {"vistrelctl.bash", "_vistrelctl"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(missingFrom(socketCommandWords(), wordsOf(readFileBytes(scripts / script))), "");
    }
}

class ManPageRendering : public ::testing::TestWithParam<const char*> {};

// man-db as lintian runs it, and groff directly with every warning on.
TEST_P(ManPageRendering, RendersWithoutWarnings) {
    const std::string page = shellQuoted(configuredPage(GetParam()));
    const std::vector<std::string> environment{"LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80"};
    EXPECT_EQ(shellOutput("man --warnings -E UTF-8 -l -Tutf8 -Z " + page + " 2>&1 >/dev/null", environment),
              std::vector<std::string>{});
    EXPECT_EQ(shellOutput("groff -man -ww -z -Tutf8 " + page + " 2>&1", environment), std::vector<std::string>{});
}

// The build filled in every placeholder, and the header names this version.
TEST_P(ManPageRendering, CarriesTheBuildsVersion) {
    const std::string source = readFileBytes(configuredPage(GetParam()));
    EXPECT_FALSE(hasPlaceholder(source)) << "a placeholder was left unconfigured";
    const std::vector<std::string> rendered = renderedText(GetParam());
    ASSERT_FALSE(rendered.empty());
    EXPECT_NE(rendered.back().find(std::string("Vistrel ") + VISTREL_VERSION_TEXT), std::string::npos)
        << "footer: " << rendered.back();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ManPageRendering, ::testing::Values("vistrel", "vistrelctl"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

#if defined(VISTREL_APP_PATH) && defined(VISTRELCTL_PATH)
struct ProgramHelp {
    const char* name;  // of the program and of its page
    const char* executable;
};

void PrintTo(const ProgramHelp& program, std::ostream* out) { *out << program.name; }

class ManPageOptions : public ::testing::TestWithParam<ProgramHelp> {};

// Every option a program prints in its --help (which needs no display) is
// described under OPTIONS of its page.
TEST_P(ManPageOptions, DescribeEveryOptionOfTheHelp) {
    const ProgramHelp& program = GetParam();
    std::string help;
    for (const std::string& line : shellOutput(shellQuoted(program.executable) + " --help", {})) help += line + "\n";
    std::set<std::string> helpOptions;
    for (const std::string& word : wordsOf(help)) {
        if (word.size() > 1 && word.front() == '-') helpOptions.insert(word);
    }
    ASSERT_FALSE(helpOptions.empty()) << program.executable << " --help printed no option";
    const auto options = listedTerms(program.name, "OPTIONS");
    EXPECT_EQ(missingFrom(helpOptions, options), "") << "options missing from OPTIONS of " << program.name << "(1)";
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ManPageOptions,
                         ::testing::Values(ProgramHelp{"vistrel", VISTREL_APP_PATH},
                                           ProgramHelp{"vistrelctl", VISTRELCTL_PATH}),
                         [](const ::testing::TestParamInfo<ProgramHelp>& info) {
                             return std::string(info.param.name);
                         });
#endif

}  // namespace
}  // namespace vistrel
