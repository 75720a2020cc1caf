/*
 * Runs the control server on a real Unix socket in a temporary directory and talks to it as
 * clients do, both directly and through the vistrelctl program. A request travels from a client
 * thread to the server, which queues the command on the fake main queue. The test thread has to
 * run that queue, or the client gets no reply. Most tests therefore start the client
 * asynchronously and pump the queue until it finishes. Besides the replies, the tests cover
 * malformed input, many clients, time-outs, shutdown, the socket file's mode and replacement, and
 * refusal of other users.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "StoreFixture.hpp"
#include "platform/UniqueFd.hpp"
#include "input/VistrelIPCServer.hpp"
#include "services/StageProductMeta.hpp"

// Handed to spawned programs, so that they inherit this process's environment, including the PATH
// used to find them.
extern char** environ;

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// What a client saw: whether it got through at all, and every byte the server
// wrote before closing (empty: closed without a reply).
struct Exchange {
    bool connected = false;
    std::string reply;
};

// Gives an empty descriptor when the connection fails, which callers test before use. The
// descriptor closes itself when it goes out of scope.
UniqueFd connectTo(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is held back, so the path stays terminated; a
    // longer path would be cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) fd.reset();
    return fd;
}

// Repeats because send may take only part of the bytes. A failure ends it silently, since a server
// may well close before it has taken an oversized request; the caller then sees that in the reply.
void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Blocks until the other side closes, with no time limit of its own.
std::string readToEnd(int fd) {
    std::string out;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;  // a reset (the server closing on unread bytes) ends the reply too
}

// One whole exchange: connect, send, close the sending half, read to the end. It blocks the
// calling thread, so when the reply depends on a queued command it must not run on the thread that
// pumps the queue.
Exchange talk(const std::string& path, const std::string& request) {
    Exchange result;
    UniqueFd fd = connectTo(path);
    if (!fd) return result;
    result.connected = true;
    sendAll(fd.get(), request);
    ::shutdown(fd.get(), SHUT_WR);  // so that an empty request reads as the end at once
    result.reply = readToEnd(fd.get());
    return result;
}

// A program's exit status and everything it wrote to standard output and error.
struct ProgramRun {
    // Stays -1 when the program could not be started or was ended by a signal.
    int status = -1;
    std::string output;
};

// Starts a program, collects its output and waits for it to end. The program is looked up in PATH
// if its name has no slash. The call blocks, so a program that waits for a server reply has to be
// run from another thread.
ProgramRun runProgram(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // With O_CLOEXEC the child does not keep the original pipe ends. The copies made onto standard
    // output and error lack that flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> args;
    // The spawn call wants non-const pointers. They point into argv's strings, which live until
    // the function returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's own write end is closed right after this. While it stayed open, reading to the
    // end would never finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ProgramRun run;
    if (spawned == 0) {
        // Reads before waiting: a child that fills the pipe would block, and waiting for it first
        // would then never return.
        run.output = readToEnd(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeFds[0]);
    return run;
}

// A server on a socket in a private temporary directory, over the store of
// the fake desktop. The test thread is the main thread: it runs the queued
// commands while clients wait on other threads.
class ControlSocket : public testing::StoreFixture {
protected:
    ControlSocket() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vistrel-ipc-test-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/control.sock";
        makeStore();
        // The store is looked up through commands() on each use, which lets a test replace it
        // while the server keeps running.
        hooks.commands = [this]() -> StageCommands& { return commands(); };
        hooks.speakUnderCursor = [this](StageControl&, bool) { ++speakRequests; };
        hooks.speakTargetWindow = [this](StageControl&, bool) { ++speakWindowRequests; };
        hooks.showStudioWindow = [this] { ++windowRequests; };
    }
    // Stops the server first, while the queue and the hooks it uses still exist, and then removes
    // the directory. The error code variant is used so that a failed removal does not throw from a
    // destructor.
    ~ControlSocket() override {
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts the server on the fixture's path and keeps it in the fixture. Tests pass a short
    // time-out when they want it to expire and a long one when it must not interfere.
    VistrelIPCServer& startServer(double timeout = 5.0) {
        VistrelIPCServer::Options options;
        options.socketPath = path;
        // The server gets a pointer to the fixture's queue, so it must be gone before the queue
        // is.
        options.mainQueue = &queue;
        options.hooks = hooks;
        options.timeoutSeconds = timeout;
        server = std::make_unique<VistrelIPCServer>(options);
        EXPECT_EQ(server->start(), VistrelIPCServer::StartResult::listening);
        return *server;
    }

    // Runs the main queue until the work finishes (or 10 s pass).
    template <class T>
    T pumpUntil(std::future<T>& work) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waiting for a millisecond at a time leaves the client time to work between two runs of
        // the queue.
        while (work.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
        }
        // Fetches the result or rethrows what the work threw. If the deadline passed first, this
        // waits for the work without running the queue any more. A future gives its result only
        // once.
        return work.get();
    }
    // The path and the request are copied into the task, and this thread pumps the queue
    // meanwhile.
    Exchange ask(const std::string& request) {
        auto work = std::async(std::launch::async, [p = path, request] { return talk(p, request); });
        return pumpUntil(work);
    }
    // Parsing without exceptions turns an empty or broken reply into a discarded value, which is
    // not an object and equals no expected reply.
    json askJSON(const std::string& request) {
        const Exchange e = ask(request);
        EXPECT_TRUE(e.connected);
        return json::parse(e.reply, nullptr, false);
    }
    // Sends a ping through the whole path, queue included, so it shows more than that the socket
    // still accepts connections.
    void expectStillServing() {
        EXPECT_EQ(askJSON(R"({"args":["ping"]})"), (json{{"ok", true}, {"pong", true}}));
    }

    std::string dir;
    std::string path;
    ControlHooks hooks;
    std::unique_ptr<VistrelIPCServer> server;
    int speakRequests = 0;
    int speakWindowRequests = 0;
    int windowRequests = 0;
};

// The members every status reply carries, from the store's status dictionary.
void expectStatusMembers(const json& reply) {
    for (const char* key : {"ok", "product", "version", "stageActive", "target", "engineMode", "fitMode", "panMode",
                            "filterMode", "extraZoom", "defaultFullscreenZoom", "showStageChrome", "cursorHalo", "scaling",
                            "readingRail", "hasAccessibility", "hasScreenRecording", "statusLine"}) {
        EXPECT_TRUE(reply.contains(key)) << key;
    }
}

TEST_F(ControlSocket, RequestsAndTheirReplies) {
    struct Case {
        const char* name;
        std::vector<std::string> requests;  // sent one after the other; the last reply is checked
        // Runs on the test thread after the last reply. The lambdas reach the store through the
        // fixture when called, so they see the one made for their case.
        std::function<void(const json&)> check;
    };
    // Command words match in any case, but their arguments do not: "PING" and "REGION" work, while
    // "EdgePush" and "Edges" are unknown. An unmatched word does not always give an error: "ON"
    // turns the chrome off, and "Low-Vision" selects the studio profile. Unknown arguments are
    // echoed as sent, an unknown command in lower case. Starting from pixels, two bare scaling
    // steps pass edges and come back to smooth.
    const Case cases[] = {
        {"ping in any case", {R"({"args":["PING"]})", R"({"args":["Ping"]})"},
         [](const json& r) { EXPECT_EQ(r, (json{{"ok", true}, {"pong", true}})); }},
        {"zoom 3", {R"({"args":["zoom","3"]})"},
         [this](const json& r) {
             EXPECT_EQ(store->extraZoom(), 3.0);
             EXPECT_EQ(r["extraZoom"], 3.0);
             expectStatusMembers(r);
             EXPECT_EQ(r["message"], store->statusLine());
             EXPECT_TRUE(store->stageActive());
         }},
        {"zoom abc", {R"({"args":["zoom","abc"]})"},
         [this](const json& r) {
             EXPECT_EQ(store->extraZoom(), 2.5);
             EXPECT_EQ(r["extraZoom"], 2.5);
         }},
        {"zoom with spaces is not a number", {R"({"args":["zoom"," 4"]})"},
         [this](const json&) { EXPECT_EQ(store->extraZoom(), 2.5); }},
        {"zoom nan is not a factor", {R"({"args":["zoom","nan"]})"},
         [this](const json& r) {
             EXPECT_EQ(store->extraZoom(), 2.5);
             EXPECT_EQ(r["extraZoom"], 2.5);
         }},
        {"zoom without an argument", {R"({"args":["zoom"]})"},
         [this](const json&) { EXPECT_EQ(store->extraZoom(), 2.5); }},
        {"chrome flips", {R"({"args":["chrome"]})"},
         [this](const json& r) {
             EXPECT_FALSE(store->showStageChrome());
             EXPECT_EQ(r["message"], "Stage border & corner badge: off");
             EXPECT_EQ(r["showStageChrome"], false);
         }},
        {"chrome flips back", {R"({"args":["chrome"]})", R"({"args":["border"]})"},
         [this](const json& r) {
             EXPECT_TRUE(store->showStageChrome());
             EXPECT_EQ(r["message"], "Stage border & corner badge: on");
         }},
        {"chrome ON switches it off", {R"({"args":["chrome","ON"]})"},
         [this](const json& r) {
             EXPECT_FALSE(store->showStageChrome());
             EXPECT_EQ(r["message"], "Stage border & corner badge: off");
         }},
        {"pan EdgePush is unknown", {R"({"args":["pan","EdgePush"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", false}, {"error", "Unknown pan mode: EdgePush"}}));
             EXPECT_EQ(store->panMode(), ZoomPanMode::locked);
         }},
        {"pan edgePush", {R"({"args":["pan","edgePush"]})"},
         [this](const json& r) {
             EXPECT_EQ(r["message"], "Pan mode: Edge-Push Pan");
             EXPECT_EQ(prefs.value("Vistrel.panMode"), PreferenceValue{std::string("edgePush")});
         }},
        {"filter sepia is unknown", {R"({"args":["filter","sepia"]})"},
         [](const json& r) {
             EXPECT_EQ(r, (json{{"ok", false}, {"error", "Unknown filter: sepia"}}));
         }},
        {"filter without an argument is normal", {R"({"args":["filter","grayscale"]})", R"({"args":["filter"]})"},
         [this](const json& r) {
             EXPECT_EQ(r["message"], "Filter: Normal Crisp");
             EXPECT_EQ(store->filterMode(), VisionFilterMode::normal);
         }},
        {"scaling pixels", {R"({"args":["scaling","pixels"]})"},
         [this](const json& r) {
             EXPECT_EQ(r["message"], "Scaling: Pixels (Exact Blocks)");
             EXPECT_EQ(r["scaling"], "pixels");
             EXPECT_EQ(prefs.value("Vistrel.scaling"), PreferenceValue{std::string("pixels")});
             EXPECT_EQ(store->statusLine(), "Scaling: Pixels (Exact Blocks)");
         }},
        {"scaling Edges is unknown", {R"({"args":["scaling","Edges"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", false}, {"error", "Unknown scaling: Edges (smooth, pixels or edges)"}}));
             EXPECT_EQ(store->scalingMode(), StageScalingMode::smooth);
         }},
        {"scaling without an argument steps to the next",
         {R"({"args":["scaling","pixels"]})", R"({"args":["scaling"]})", R"({"args":["scaling"]})"},
         [this](const json& r) {
             EXPECT_EQ(r["message"], "Scaling: Smooth (Sharpened)");
             EXPECT_EQ(store->scalingMode(), StageScalingMode::smooth);
         }},
        {"profile Low-Vision is studio", {R"({"args":["profile","low-vision"]})", R"({"args":["profile","Low-Vision"]})"},
         [this](const json& r) {
             EXPECT_FALSE(store->lowVisionProfile());
             EXPECT_EQ(r["lowVisionProfile"], false);
             EXPECT_EQ(r["message"], store->statusLine());
         }},
        {"profile pelko is low vision", {R"({"args":["profile","pelko"]})"},
         [this](const json&) { EXPECT_TRUE(store->lowVisionProfile()); }},
        {"halo on takes the rail along", {R"({"args":["halo","on"]})"},
         [this](const json& r) {
             EXPECT_TRUE(store->cursorHaloEnabled());
             EXPECT_TRUE(store->readingRailEnabled());
             EXPECT_EQ(r["message"], "Cursor halo & reading rail: on");
         }},
        {"track caret on", {R"({"args":["track","caret","on"]})"},
         [this](const json& r) {
             EXPECT_TRUE(store->caretTrackingEnabled());
             EXPECT_FALSE(store->focusTrackingEnabled());
             EXPECT_EQ(r["message"], "Caret tracking: on");
             EXPECT_EQ(r["trackCaret"], true);
             EXPECT_EQ(prefs.value("Vistrel.trackCaret"), PreferenceValue{true});
         }},
        {"track focus flips, then off", {R"({"args":["track","focus"]})", R"({"args":["TRACK","focus","off"]})"},
         [this](const json& r) {
             EXPECT_FALSE(store->focusTrackingEnabled());
             EXPECT_EQ(r["message"], "Focus tracking: off");
         }},
        {"track alone flips the caret", {R"({"args":["track"]})"},
         [this](const json& r) {
             EXPECT_TRUE(store->caretTrackingEnabled());
             EXPECT_EQ(r["message"], "Caret tracking: on");
         }},
        {"track mouse is unknown and changes nothing", {R"({"args":["track","mouse","on"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", false}, {"error", "Unknown tracking target: mouse (focus or caret)"}}));
             EXPECT_FALSE(store->caretTrackingEnabled());
             EXPECT_FALSE(store->focusTrackingEnabled());
         }},
        {"announce-values on, persisted and reported", {R"({"args":["announce-values","on"]})"},
         [this](const json& r) {
             EXPECT_TRUE(store->announceValuesEnabled());
             EXPECT_EQ(r["message"], "Speak values while dragging: on");
             EXPECT_EQ(r["announceValues"], true);
             EXPECT_EQ(prefs.value("Vistrel.announceValues"), PreferenceValue{true});
         }},
        {"announce-values alone flips, then off", {R"({"args":["announce-values"]})",
                                                   R"({"args":["ANNOUNCE-VALUES","off"]})"},
         [this](const json& r) {
             EXPECT_FALSE(store->announceValuesEnabled());
             EXPECT_EQ(r["message"], "Speak values while dragging: off");
         }},
        {"box", {R"({"args":["REGION"]})"},
         [this](const json& r) {
             EXPECT_EQ(r["message"], "Box-Zoom selector opened");
             EXPECT_EQ(boxPanels.panelCount(), 1u);
         }},
        {"toggle then exit", {R"({"args":["toggle"]})", R"({"args":["exit"]})"},
         [this](const json& r) {
             EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start", "stop"}));
             EXPECT_EQ(r["stageActive"], false);
             EXPECT_EQ(r["message"], store->statusLine());
         }},
        {"speak replies without waiting for speech", {R"({"args":["speak"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", true}, {"message", "Speaking text under cursor"}}));
             EXPECT_EQ(speakRequests, 1);
         }},
        {"speak-window", {R"({"args":["speak-window"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", true}, {"message", "Speaking target window text"}}));
             EXPECT_EQ(speakWindowRequests, 1);
         }},
        {"open-window", {R"({"args":["open-window"]})"},
         [this](const json& r) {
             EXPECT_EQ(r, (json{{"ok", true}, {"message", "Opened Vistrel Studio"}}));
             EXPECT_EQ(windowRequests, 1);
         }},
        {"close-window without a window still replies", {R"({"args":["close-window"]})"},
         [](const json& r) {
             EXPECT_EQ(r, (json{{"ok", true}, {"message", "Closed Vistrel Studio"}}));
         }},
        {"empty args is status", {R"({"args":[]})"},
         [](const json& r) {
             expectStatusMembers(r);
             EXPECT_EQ(r["json"], true);
             EXPECT_FALSE(r.contains("message"));
         }},
        {"status refreshes the permissions", {R"({"args":["status"],"extra":1})"},
         [this](const json& r) {
             EXPECT_EQ(r["json"], true);
             EXPECT_EQ(r["hasAccessibility"], false);
             EXPECT_FALSE(store->hasAccessibility());
             // The speech output in use, as the installed engine names it.
             EXPECT_EQ(r["speechOutput"], "recording");
         }},
        {"unknown command", {R"({"args":["FroB","x"]})"},
         [](const json& r) {
             EXPECT_EQ(r, (json{{"ok", false}, {"error", "Unknown command: frob"}}));
         }},
    };
    // One server serves every case while the store below it is replaced, which works because the
    // hooks look up the current store.
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the old store goes first, then the preferences are renewed, and the
        // new store is made over them. Otherwise settings saved by one case would show up in the
        // next.
        resetSingletons();
        prefs = testing::FakePreferences();  // each case starts from the default settings
        makeStore();
        // The case's name decides this: one that begins with "status" runs without the
        // accessibility permission, the others with it. Renaming a case can therefore change its
        // setup. "empty args is status" begins differently and keeps the permission.
        desktop.setTrusted(std::string(c.name).starts_with("status") ? false : true);
        desktop.setMouseGlobal({400, 300});
        speakRequests = speakWindowRequests = windowRequests = 0;
        json reply;
        for (const auto& request : c.requests) {
            queue.advance(1.0);  // past the toggle's debounce
            // Earlier replies are overwritten; they only bring the store to the state the last
            // request needs.
            reply = askJSON(request);
        }
        // The checks index into the reply as an object, so a missing or broken reply has to stop
        // the test here.
        ASSERT_TRUE(reply.is_object());
        c.check(reply);
    }
}

TEST_F(ControlSocket, RepliesArePrettyPrintedObjectsWithoutATerminator) {
    startServer();
    const Exchange e = ask(R"({"args":["ping"]})");
    // Compares the exact bytes: two spaces of indentation, and no newline or zero byte at the end.
    EXPECT_EQ(e.reply, "{\n  \"ok\": true,\n  \"pong\": true\n}");
}

TEST_F(ControlSocket, MalformedRequestsGetNoReplyAndTheServerKeepsServing) {
    startServer();
    // Well-formed apart from its length, so nothing but the 4096-byte limit can be the cause of
    // its rejection.
    const std::string oversized = R"({"args":["ping"],"pad":")" + std::string(5000, 'x') + "\"}";
    struct Case {
        const char* name;
        std::string request;
    };
    const Case cases[] = {
        {"missing args", R"({"argv":["ping"]})"},
        {"a number inside args", R"({"args":["zoom",3]})"},
        {"args not an array", R"({"args":"ping"})"},
        {"top level array", R"([["ping"]])"},
        {"not JSON", "ping"},
        {"cut off", R"({"args":["pi)"},
        {"trailing bytes", R"({"args":["ping"]} {})"},
        {"over 4096 bytes", oversized},
        {"invalid UTF-8", "{\"args\":[\"p\xffing\"]}"},
        {"nothing at all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange e = ask(c.request);
        // An empty reply alone could also mean that no server was there; being connected shows
        // that the request was turned down.
        EXPECT_TRUE(e.connected);
        EXPECT_EQ(e.reply, "");
        expectStillServing();
    }
    // None of the rejected requests may have reached the stage, and the pings in between do not
    // touch it.
    EXPECT_TRUE(stage->calls.empty());
}

TEST_F(ControlSocket, TwoClientsAtOnceAreBothAnsweredOneAfterTheOther) {
    startServer();
    auto first = std::async(std::launch::async, [p = path] { return talk(p, R"({"args":["chrome"]})"); });
    auto second = std::async(std::launch::async, [p = path] { return talk(p, R"({"args":["chrome"]})"); });
    // Both workers are waiting on the main queue at the same time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue.pendingCount() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Asserted before anything is run, so both commands really were waiting together. A server
    // that handled one client at a time would stop at one.
    ASSERT_EQ(queue.pendingCount(), 2u);
    const Exchange a = pumpUntil(first);
    const Exchange b = pumpUntil(second);
    std::vector<std::string> messages{json::parse(a.reply)["message"], json::parse(b.reply)["message"]};
    // Which client comes first is not fixed, so the two messages are sorted before they are
    // compared.
    std::sort(messages.begin(), messages.end());
    // The second command saw the first one's result.
    EXPECT_EQ(messages, (std::vector<std::string>{"Stage border & corner badge: off",
                                                  "Stage border & corner badge: on"}));
    EXPECT_TRUE(store->showStageChrome());
}

TEST_F(ControlSocket, ManyClientsAtOnceAreEachAnsweredOnce) {
    startServer();
    // An even number, so the flips cancel out: twelve give six replies "off" and six "on", and the
    // setting ends where it began.
    constexpr int kClients = 12;
    std::vector<std::future<Exchange>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::async(std::launch::async, [p = path] { return talk(p, R"({"args":["chrome"]})"); }));
    }
    int on = 0;
    int off = 0;
    for (auto& client : clients) {
        // Pumping for one client may run the commands of others too; their replies then wait in
        // their futures.
        const json reply = json::parse(pumpUntil(client).reply, nullptr, false);
        ASSERT_TRUE(reply.is_object());
        (reply["message"] == "Stage border & corner badge: on" ? on : off) += 1;
    }
    // Each command flipped the setting exactly once, one after the other.
    EXPECT_EQ(on, kClients / 2);
    EXPECT_EQ(off, kClients / 2);
    EXPECT_TRUE(store->showStageChrome());
}

// Leaves the queue alone for longer than the server's 0.3 s limit. The client must be let go, and
// its command must not take effect afterwards.
TEST_F(ControlSocket, AWedgedMainThreadCostsTheClientItsReplyButNoCommandRunsLate) {
    startServer(0.3);
    auto work = std::async(std::launch::async, [p = path] { return talk(p, R"({"args":["chrome","off"]})"); });
    // Waits on the future directly, because pumpUntil would run the queue and the command with it.
    const Exchange e = work.get();  // the main queue is not run meanwhile
    EXPECT_TRUE(e.connected);
    EXPECT_EQ(e.reply, "");
    queue.runPending();  // the abandoned command is dropped, not run
    // The request was "chrome off", so the setting would be false now if the dropped command had
    // run.
    EXPECT_TRUE(store->showStageChrome());
    expectStillServing();
}

TEST_F(ControlSocket, AClientThatSendsNothingIsDroppedAfterTheTimeOut) {
    startServer(0.3);
    // Sends nothing and does not close its sending half either, so the server sees neither data
    // nor an end and has only the time-out to go by.
    UniqueFd silent = connectTo(path);
    ASSERT_TRUE(silent);
    EXPECT_EQ(readToEnd(silent.get()), "");  // returns once the server closes
    expectStillServing();
}

// Linux lists one entry per thread in this directory.
std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// True once the server has closed the connection (the read sees the end).
bool closedByServer(int fd) {
    pollfd polled{fd, POLLIN, 0};
    // With a time-out of zero, poll only reports what is there already; no event means the
    // connection is open and quiet.
    if (::poll(&polled, 1, 0) != 1) return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST_F(ControlSocket, SilentClientsHoldNoThreadAndDoNotKeepAWorkingClientOut) {
    // A long time-out, so that a connection found closed below was not closed for its age.
    startServer(30.0);
    // Counted once the server runs, so its own threads are included and only growth caused by the
    // clients would show.
    const std::size_t threadsBefore = threadsOfThisProcess();
    // More silent clients than the server holds at once.
    std::vector<UniqueFd> silent;
    // Goes 44 beyond the limit, which forces the server to give up connections it already holds.
    for (std::size_t i = 0; i < VistrelIPCServer::kMaxConnections + 44; ++i) {
        silent.push_back(connectTo(path));
        ASSERT_TRUE(silent.back()) << "client " << i;
    }
    expectStillServing();
    // The working client's own thread has ended by now, so an equal count means the waiting
    // connections took no thread each.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    // Those that waited longest gave way (before the working client, who
    // connected last, was answered); the newest are still held.
    EXPECT_TRUE(closedByServer(silent.front().get()));
    // The newest silent client must remain, which shows that the server drops the oldest ones and
    // not all of them.
    EXPECT_FALSE(closedByServer(silent.back().get()));
}

// The ping is queued but never run, so its client is still waiting when the server is destroyed.
// The client has to be released without a reply, and the socket file must be gone.
TEST_F(ControlSocket, StoppingWithAClientWaitingReleasesIt) {
    startServer(30.0);
    auto work = std::async(std::launch::async, [p = path] { return talk(p, R"({"args":["ping"]})"); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue.pendingCount() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    const auto before = std::chrono::steady_clock::now();
    server.reset();
    // Far below the 30 s time-out, so stopping must wake the waiting worker instead of waiting for
    // it to give up.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(work.get().reply, "");
    queue.runPending();  // the dropped command does not run after the server is gone
    EXPECT_FALSE(fs::exists(path));
}

// ---- the socket file -----------------------------------------------------------------

TEST_F(ControlSocket, TheSocketFileIsPrivateAndNothingIsLeftBeside) {
    startServer();
    // Uses lstat, which looks at the entry itself; stat would follow a symbolic link.
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask covers the set-id and sticky bits as well as the permissions, so none of these may
    // be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Nothing but the socket may remain, so whatever else the server created in the directory
    // while starting has to be gone.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, (std::vector<std::string>{"control.sock"}));
}

TEST_F(ControlSocket, AStaleSocketIsReplaced) {
    {
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Binding creates the file, and closing the descriptor does not remove it. Nobody listens
        // on it, so a connection would be refused.
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }  // closed: the file stays behind, as after a crash
    // Makes sure the leftover is really there, since otherwise the test would show no more than an
    // ordinary start.
    ASSERT_TRUE(fs::is_socket(fs::symlink_status(path)));
    startServer();
    expectStillServing();
}

// Puts something other than a socket at the path and expects start() to refuse with pathTaken,
// print one message and leave the entry as it was. The extra file serves as a link target, to show
// that links are not followed and written through.
TEST_F(ControlSocket, AnythingButASocketAtThePathIsLeftAloneAndTheServerStaysOff) {
    const std::string victim = dir + "/precious.txt";
    std::ofstream(victim) << "keep me";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"regular file", [&] { std::ofstream(path) << "not a socket"; }},
        {"symbolic link", [&] { fs::create_symlink(victim, path); }},
        {"dangling symbolic link", [&] { fs::create_symlink(dir + "/nowhere", path); }},
        {"directory", [&] { fs::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Looks at the link itself, not its target, so a link replaced by another kind of entry
        // would be noticed.
        const auto before = fs::symlink_status(path).type();
        VistrelIPCServer::Options options;
        options.socketPath = path;
        options.mainQueue = &queue;
        // Built without hooks, as start() is expected to refuse before any command could need
        // them.
        VistrelIPCServer blocked(options);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(blocked.start(), VistrelIPCServer::StartResult::pathTaken);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "[Vistrel] Control socket not started: " + path + " exists and is not a socket\n");
        EXPECT_FALSE(blocked.isListening());
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        // Clears the path for the next case. For a link this removes the link and not its target.
        fs::remove(path);
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    // Only the extra file is left, so none of the four refused starts left anything behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no private directory left
}

TEST_F(ControlSocket, APathTooLongForASocketAddressLeavesTheServerOff) {
    VistrelIPCServer::Options options;
    // The 120 characters alone exceed the 108 bytes that Linux has for a socket path, however
    // short the directory is. The server must refuse rather than bind to a shortened path.
    options.socketPath = dir + "/" + std::string(120, 'x');
    options.mainQueue = &queue;
    VistrelIPCServer server(options);
    EXPECT_EQ(server.start(), VistrelIPCServer::StartResult::pathTooLong);
}

TEST(ControlSocketPath, IsPerUserInTmp) {
    // Uses the real user id, not the effective one.
    EXPECT_EQ(VistrelIPCServer::defaultSocketPath(), "/tmp/vistrel-" + std::to_string(::getuid()) + ".sock");
}

// ---- the command-line client and other users ------------------------------------

#ifdef VISTRELCTL_PATH
TEST_F(ControlSocket, VistrelctlSendsItsArgumentsAndPrintsTheReply) {
    startServer();
    // The program waits for a reply that depends on the queue, so it is run on another thread
    // while this one pumps.
    auto work = std::async(std::launch::async, [p = path] {
        return runProgram({VISTRELCTL_PATH, "--socket", p, "zoom", "3"});
    });
    const ProgramRun run = pumpUntil(work);
    EXPECT_EQ(run.status, 0);
    const json reply = json::parse(run.output, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.output;
    EXPECT_EQ(reply["extraZoom"], 3.0);
    EXPECT_EQ(store->extraZoom(), 3.0);

    auto failing = std::async(std::launch::async, [p = path] {
        return runProgram({VISTRELCTL_PATH, "--socket", p, "pan", "sideways"});
    });
    const ProgramRun error = pumpUntil(failing);
    // The exit status tells the two outcomes apart: 0 for an accepted command, 1 when the server
    // replied with an error, whose text is still printed.
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.output.find("Unknown pan mode: sideways"), std::string::npos);
}

// What the client answers by itself, before any socket is tried.
TEST(VistrelctlCommandLine, AnswersHelpVersionAndMistakesOnItsOwn) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outputStart;
        bool oneLine;
    };
    // Three statuses occur: 0 for help and version, 2 for an unknown option, and 64 with the usage
    // text when the command or an option's value is missing. "--socket /nowhere -x" shows that
    // options are still checked after a socket path, and that the mistake is reported before a
    // connection is tried.
    const Case cases[] = {
        {{"--help"}, 0, "usage: vistrelctl [--socket PATH] COMMAND", false},
        {{"-h"}, 0, "usage: vistrelctl [--socket PATH] COMMAND", false},
        {{"--version"}, 0, "vistrelctl (Vistrel) " + std::string(StageProductMeta::version) + "\n", true},
        {{"--frob", "ping"}, 2, "vistrelctl: unknown option '--frob' (see vistrelctl --help)\n", true},
        {{"--socket", "/nowhere", "-x"}, 2, "vistrelctl: unknown option '-x'", true},
        {{"--socket"}, 64, "usage: vistrelctl", false},
        {{}, 64, "usage: vistrelctl", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv{VISTRELCTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.status, c.status);
        // Compares only as much output as the row gives, so the usage text may go on after its
        // first words.
        EXPECT_EQ(run.output.substr(0, c.outputStart.size()), c.outputStart) << run.output;
        if (c.oneLine) {
            // One newline in the whole output means the message is a single line and no usage text
            // follows it.
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        }
    }
}

// Vistrel listens where VISTREL_SOCKET says; the client looks there too.
TEST_F(ControlSocket, VistrelctlFindsTheSocketTheEnvironmentNames) {
    startServer();
    auto work = std::async(std::launch::async, [p = path] {
        // The env program sets the variable for the client alone. The server got its path through
        // its options, so only the client's lookup is tested here.
        return runProgram({"env", "VISTREL_SOCKET=" + p, VISTRELCTL_PATH, "ping"});
    });
    const ProgramRun run = pumpUntil(work);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"pong\": true"), std::string::npos) << run.output;
}

TEST_F(ControlSocket, VistrelctlSaysSoWhenNoInstanceListens) {
    // Run directly on the test thread: no server was started, so there is no queue work to wait
    // for.
    const ProgramRun run = runProgram({VISTRELCTL_PATH, "--socket", path, "ping"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "vistrelctl: no Vistrel instance is listening on " + path + "\n");
}

// Another user is kept out twice: by the file's mode, and, should the file
// ever be reachable (here made world-writable on purpose), by the peer check.
TEST_F(ControlSocket, AnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to a second user needs root";
    if (runProgram({"setpriv", "--version"}).status != 0) GTEST_SKIP() << "setpriv is not available";
    // The build tree may be closed to other users: the client runs from the test's directory.
    const std::string client = dir + "/vistrelctl";
    fs::copy_file(VISTRELCTL_PATH, client);
    // Sets the mode explicitly, so the copy can be run by others whatever the source file's mode
    // was.
    ASSERT_EQ(::chmod(client.c_str(), 0755), 0);
    // mkdtemp makes the directory accessible to its owner alone. Without this change the second
    // user would be stopped at the directory, and the socket's own mode would not be tested.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    startServer();
    const std::vector<std::string> asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                            client, "--socket", path, "halo", "on"};

    // Needs no pumping: the file's mode stops the connection itself, so the server has nothing to
    // queue.
    const ProgramRun byMode = runProgram(asNobody);
    EXPECT_EQ(byMode.status, 2) << byMode.output;
    EXPECT_NE(byMode.output.find("Permission denied"), std::string::npos) << byMode.output;

    // Lifts the first barrier, so that the same client now connects and only the server's check of
    // the peer is left.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Pumped this time, so a command that was wrongly let through would run and show in the halo
    // setting below.
    auto work = std::async(std::launch::async, [&] { return runProgram(asNobody); });
    const ProgramRun byCredentials = pumpUntil(work);
    // Status 3 differs from the 2 above: the client did connect, but the connection was closed
    // without a reply.
    EXPECT_EQ(byCredentials.status, 3) << byCredentials.output;
    EXPECT_EQ(byCredentials.output, "vistrelctl: Vistrel closed the connection without a reply\n");
    EXPECT_FALSE(store->cursorHaloEnabled());
    // Together with the unchanged halo, this shows that the command was neither run nor left
    // waiting for later.
    EXPECT_EQ(queue.pendingCount(), 0u);
    expectStillServing();
}
#endif

}  // namespace
}  // namespace vistrel
