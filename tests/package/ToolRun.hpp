#pragma once

#include <string>

namespace vistrel::testing {

// One run of a command-line tool through the shell, to its end.
struct ToolRun {
    int exitStatus = -1;  // -1 when the shell could not start or a signal ended it
    std::string output;   // standard output and standard error, interleaved

    // Runs the shell command line; what it says on either stream is kept for
    // the failure message.
    static ToolRun of(const std::string& commandLine);
    // The lines of the output that start with `prefix` ("E:", "W:"), each
    // with its newline.
    std::string linesStartingWith(const std::string& prefix) const;
};

// The text as one single-quoted shell word.
std::string shellQuoted(const std::string& text);

}  // namespace vistrel::testing
