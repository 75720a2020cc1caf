// Fuzzes the control socket's request handling without the socket: the JSON
// parse, the command table with its argument rules, the store operations the
// commands run, and the reply writer. Besides the sanitizers it checks that
// every accepted request gets a well-formed reply of one of the three shapes,
// that refused requests get none, and that no command leaves the store with a
// zoom that is not a number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FakeBoxSelectionPanels.hpp"
#include "FakeDesktop.hpp"
#include "FakePreferences.hpp"
#include "FakeToastPanels.hpp"
#include "RecordingSpeechEngine.hpp"
#include "RecordingStageControl.hpp"
#include "VirtualMainQueue.hpp"
#include "input/ControlHooks.hpp"
#include "input/ControlRequest.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/VistrelCore.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/Platform.hpp"
#include "services/ProductServices.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace {

using namespace vistrel;
using namespace vistrel::testing;

void resetSingletons() {
    VistrelHUD::resetSharedForTesting();
    VisionSpeechReader::resetSharedForTesting();
    BoxZoomSelector::resetSharedForTesting();
    ProductServices::resetSharedForTesting();
}

// One store on a fake desktop for many inputs in a row, so that commands meet
// the states earlier commands left behind (a running stage, a filter, a
// profile). The fakes record every call, so the world is rebuilt now and then
// to keep a long run's memory flat.
struct World {
    VirtualMainQueue queue;
    FakeDesktop desktop;
    FakePreferences prefs;
    FakeToastPanels toasts;
    FakeBoxSelectionPanels boxPanels;
    RecordingSpeechEngine speech;
    std::unique_ptr<VistrelCore> store;
    ControlHooks hooks;
    int spoken = 0;

    World() {
        resetSingletons();
        desktop.setScreens({FakeDesktop::screen(1920, 1080)});
        desktop.setOwnPID(1000);
        FakeDesktop::Window window;
        window.number = 7;
        window.pid = 42;
        window.owner = "Editor";
        window.frame = {300, 200, 600, 400};
        desktop.addWindow(window);
        desktop.setMouseGlobal({600, 400});
        Platform platform = desktop.installInto({});
        platform.mainQueue = &queue;
        platform.preferences = &prefs;
        platform.toastPanels = &toasts;
        platform.boxSelectionPanels = &boxPanels;
        platform.speech = &speech;
        Platform::install(platform);
        queue.advance(10.0);
        store = std::make_unique<VistrelCore>(platform, std::make_unique<RecordingStageControl>());
        hooks.commands = [this]() -> StageCommands& { return store->commands(); };
        hooks.speakUnderCursor = [this](StageControl&, bool) { ++spoken; };
        hooks.speakTargetWindow = [this](StageControl&, bool) { ++spoken; };
        hooks.showStudioWindow = [] {};
        hooks.closeStudioWindow = [] {};
    }
    ~World() {
        store.reset();
        resetSingletons();
        Platform::install({});
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

constexpr int kInputsPerWorld = 2000;

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "control request fuzzer: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
                 input.data());
    std::abort();
}

void checkReplyShape(const nlohmann::json& reply, std::string_view input) {
    if (!reply.is_object()) fail("reply is not an object", input);
    const auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean()) fail("reply without a boolean \"ok\"", input);
    if (!ok->get<bool>()) {
        if (reply.size() != 2 || !reply.contains("error") || !reply["error"].is_string())
            fail("error reply is not exactly ok + error", input);
        return;
    }
    for (const auto& [key, value] : reply.items()) {
        if (value.is_number() && !std::isfinite(value.get<double>())) fail("a number that is not finite", input);
        if (value.is_null()) fail("a null member (a NaN written out)", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<World> current;
    static int inputs = 0;
    if (!current || ++inputs % kInputsPerWorld == 0) {
        current.reset();
        current = std::make_unique<World>();
    }
    World& world = *current;
    // The server never reads more than this.
    const std::string_view input(reinterpret_cast<const char*>(data), std::min(size, ControlRequest::kMaxBytes));
    const bool accepted = ControlRequest::parseArgs(input).has_value();
    const auto reply = ControlRequest::answer(input, world.hooks);
    if (reply.has_value() != accepted) fail("reply given to a refused request, or missing for an accepted one", input);
    if (reply) {
        const auto parsed = nlohmann::json::parse(*reply, nullptr, false);
        if (parsed.is_discarded()) fail("reply is not JSON", input);
        checkReplyShape(parsed, input);
    }
    if (!std::isfinite(world.store->store().extraZoom())) fail("extraZoom is not finite", input);
    // Let timers (debounce, toasts, box selection) run between requests.
    world.queue.advance(0.5);
    return 0;
}
