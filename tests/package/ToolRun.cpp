/*
 * Runs a shell command line, drains its output to the end before collecting the exit status, and
 * helps callers filter that output and quote arguments.
 */
#include "ToolRun.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

namespace vistrel::testing {

namespace {

struct PipeCloser {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

}  // namespace

ToolRun ToolRun::of(const std::string& commandLine) {
    ToolRun run;
    // The parentheses make 2>&1 cover every command of a pipeline, not just the last.
    std::unique_ptr<FILE, PipeCloser> pipe(::popen(("(" + commandLine + ") 2>&1").c_str(), "r"));
    if (!pipe) return run;
    std::array<char, 4096> chunk{};
    while (size_t count = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) run.output.append(chunk.data(), count);
    // Releasing first keeps PipeCloser from closing the pipe a second time.
    const int status = ::pclose(pipe.release());
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

std::string ToolRun::linesStartingWith(const std::string& prefix) const {
    std::istringstream lines(output);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) found += line + "\n";
    }
    return found;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote inside ends the quoted part, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace vistrel::testing
