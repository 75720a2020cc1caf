/*
 * Starts a program by absolute path and returns as soon as it is spawned, so true says nothing
 * about how the program ends.
 */
#include "platform/linux/PosixProcessLauncher.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vistrel {

bool PosixProcessLauncher::launch(const std::string& executable, const std::vector<std::string>& arguments) {
    if (executable.empty() || executable.front() != '/') return false;
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(executable);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    // The pointers lead into storage, so it must be complete before they are taken and must
    // outlive the spawn call.
    for (auto& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Nobody waits for the result; the thread only collects the exit status.
    std::thread([pid] {
        int status = 0;
        // An interrupted wait is repeated; otherwise the child would stay unreaped.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace vistrel
