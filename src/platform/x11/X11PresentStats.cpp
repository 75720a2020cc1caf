#include "x11/X11PresentStats.hpp"

#include <cinttypes>
#include <cstdlib>

#include "x11/MonotonicClock.hpp"

namespace vistrel::x11 {

std::unique_ptr<X11PresentStats> X11PresentStats::fromEnvironment() {
    const char* path = std::getenv("VISTREL_STAGE_STATS");
    if (path == nullptr || *path == '\0') return nullptr;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "a"));
    if (!file) {
        std::printf("[Vistrel] Present statistics cannot be written to %s\n", path);
        std::fflush(stdout);
        return nullptr;
    }
    return std::unique_ptr<X11PresentStats>(new X11PresentStats(std::move(file)));
}

void X11PresentStats::record(std::int64_t changeTimeNs) {
    // Taken after the present returned: the picture has been handed to the server.
    std::fprintf(file_.get(), "%" PRId64 " %" PRId64 "\n", monotonicNanoseconds(), changeTimeNs);
    // Flushed per line, so a benchmark that stops the stage with a signal still reads every present.
    std::fflush(file_.get());
}

}  // namespace vistrel::x11
