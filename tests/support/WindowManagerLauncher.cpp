#include "WindowManagerLauncher.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace vistrel::testing {

namespace {

// A manager under a loaded sanitizer run can take several seconds to come up.
constexpr double kUpTimeout = 30.0;

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// EWMH: a compliant manager points the root's _NET_SUPPORTING_WM_CHECK at a
// window of its own whose same property points at itself. It sets this once
// it has taken the screen, so windows mapped from then on get managed.
bool managerAnnounced(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = atomNamed(c, "_NET_SUPPORTING_WM_CHECK");
    const auto child = windowProperty(c, root, check);
    return child && windowProperty(c, *child, check) == child;
}

bool compositorRunning(xcb_connection_t* c) {
    auto cookie = xcb_get_selection_owner(c, atomNamed(c, "_NET_WM_CM_S0"));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

std::string programOf(const std::vector<std::string>& command) { return command.empty() ? "" : command.front(); }

}  // namespace

WindowManagerLauncher::WindowManagerLauncher(std::string display, std::vector<std::string> environment,
                                             std::string scratchDir)
    : display_(std::move(display)), environment_(std::move(environment)), scratchDir_(std::move(scratchDir)) {}

bool WindowManagerLauncher::needsSessionBus(SessionWindowManager manager) {
    return manager == SessionWindowManager::kwin || manager == SessionWindowManager::mutter ||
           manager == SessionWindowManager::xfwm4;
}

std::string WindowManagerLauncher::writeConfig(const std::string& name, const std::string& text) const {
    const std::string path = scratchDir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    return path;
}

WindowManagerLauncher::Plan WindowManagerLauncher::planFor(SessionWindowManager manager) const {
    switch (manager) {
        case SessionWindowManager::none:
            return {};
        case SessionWindowManager::openbox:
        case SessionWindowManager::openboxWithPicom: {
            // openbox names its check window early in its start, before it
            // gives new windows focus; its start-up command runs once it does.
            std::filesystem::create_directories(scratchDir_);
            const std::string marker = scratchDir_ + "/openbox-ready";
            std::filesystem::remove(marker);  // left by an earlier start in this session
            Plan plan{{{"openbox", "--sm-disable", "--startup", "touch " + marker}}, false, marker};
            if (manager == SessionWindowManager::openboxWithPicom) {
                plan.commands.push_back({"picom", "--backend", "xrender", "--config", "/dev/null"});
                plan.composites = true;
            }
            return plan;
        }
        case SessionWindowManager::xfwm4:
            return {{{"xfwm4", "--compositor=on", "--vblank=off", "--sm-client-disable"}}, true, {}};
        case SessionWindowManager::i3: {
            // Plug-in windows float beside their host; tiling them would
            // resize every test window. The marker line keeps i3 from taking
            // the file for its old format and rewriting it.
            const std::string config = writeConfig("i3/config",
                                                   "# i3 config file (v4)\n"
                                                   "font pango:monospace 8\n"
                                                   "for_window [class=\".*\"] floating enable\n"
                                                   "focus_follows_mouse no\n");
            return {{{"i3", "-c", config}}, false, {}};
        }
        case SessionWindowManager::fluxbox: {
            // No wallpaper: fluxbox's default style sets one with fbsetbg,
            // which shows an error window (a target like any other) where no
            // image viewer can set it. A stand-in that does nothing goes first
            // on fluxbox's PATH.
            const std::string init = writeConfig("fluxbox/init", "session.screen0.toolbar.visible: false\n");
            const std::string standIn = writeConfig("bin/fbsetbg", "#!/bin/sh\nexit 0\n");
            std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
            return {{{"fluxbox", "-rc", init}}, false, {}};
        }
        case SessionWindowManager::kwin:
            return {{{"kwin_x11", "--replace"}}, true, {}};
        case SessionWindowManager::mutter:
            return {{{"mutter", "--x11", "--replace", "--sm-disable"}}, true, {}};
    }
    return {};
}

std::vector<std::string> WindowManagerLauncher::managerEnvironment() const {
    std::vector<std::string> env = environment_;
    env.push_back("HOME=" + scratchDir_ + "/home");
    env.push_back("XDG_CONFIG_HOME=" + scratchDir_ + "/home/.config");
    env.push_back("XDG_CACHE_HOME=" + scratchDir_ + "/home/.cache");
    // Stand-ins for helper programs a manager must not run here come first.
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + scratchDir_ + "/bin:" + (path ? path : "/usr/bin:/bin"));
    std::filesystem::create_directories(scratchDir_ + "/home/.config");
    return env;
}

bool WindowManagerLauncher::waitUntilUp(std::vector<ChildProcess>& processes, bool needsCompositor,
                                        const std::string& readyMarker, const std::string& what) {
    Connection connection(xcb_connect(display_.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        error_ = "cannot connect to " + display_ + " to watch " + what + " come up";
        return false;
    }
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kUpTimeout);
    auto up = [&] {
        return managerAnnounced(c, root) && (!needsCompositor || compositorRunning(c)) &&
               (readyMarker.empty() || std::filesystem::exists(readyMarker));
    };
    while (!up()) {
        for (auto& process : processes) {
            if (process.hasExited()) {
                error_ = what + " ended while starting (is it installed? run scripts/setup)";
                return false;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error_ = what + " did not come up within " + std::to_string(static_cast<int>(kUpTimeout)) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::vector<ChildProcess>> WindowManagerLauncher::start(SessionWindowManager manager) {
    const Plan plan = planFor(manager);
    const auto env = managerEnvironment();
    std::vector<ChildProcess> processes;
    for (std::size_t i = 0; i < plan.commands.size(); ++i) {
        const auto& command = plan.commands[i];
        auto process = ChildProcess::start(command, env, ChildProcess::Output::discard);
        if (!process) {
            error_ = programOf(command) + " could not be started (run scripts/setup)";
            return std::nullopt;
        }
        processes.push_back(std::move(*process));
        const bool last = i + 1 == plan.commands.size();
        const std::string marker = i == 0 ? plan.readyMarker : "";
        if (!waitUntilUp(processes, last && plan.composites, marker, programOf(command))) return std::nullopt;
    }
    return processes;
}

}  // namespace vistrel::testing
