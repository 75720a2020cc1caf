#pragma once

namespace vistrel::LiveStageDemo {

// Whether the arguments ask for the live stage (they name a window).
bool wanted(int argc, char** argv);
// Latches a window of the running X display with the live stage and keeps it
// up until Escape, F3, SIGTERM/SIGINT or the time given; the exit status.
int run(int argc, char** argv);

}  // namespace vistrel::LiveStageDemo
