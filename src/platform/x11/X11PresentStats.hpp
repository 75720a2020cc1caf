#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vistrel::x11 {

// One line per stage present, appended to the file VISTREL_STAGE_STATS
// names: "<present ns> <change ns>", both CLOCK_MONOTONIC nanoseconds, the
// second being the change time of the frame shown (0 when unknown). It is
// what the whole-pipeline benchmark reads latency and rate from; without
// the variable nothing is written and nothing is opened.
//
// Render queue only.
class X11PresentStats {
public:
    // Absent when the variable is unset or the file cannot be opened (logged).
    static std::unique_ptr<X11PresentStats> fromEnvironment();

    void record(std::int64_t changeTimeNs);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    explicit X11PresentStats(std::unique_ptr<std::FILE, FileCloser> file) : file_(std::move(file)) {}

    std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace vistrel::x11
