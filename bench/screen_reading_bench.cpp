// Time from a reading request to the start of speech, on a real desktop:
// Xvfb with openbox, the accessibility bus, GTK test windows, the X11
// capture, Tesseract and espeak-ng (its samples taken in memory at the rate
// a sound card plays them; the first samples are the start of speech).
//
// Routes: the accessibility label under the pointer; recognition of the
// 380 x 140 point region under the pointer; recognition of a 1280 x 800
// window.

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.hpp"
#include "FakeToastPanels.hpp"
#include "ThreadMainQueue.hpp"
#include "XTestSession.hpp"
#include "geometry/DesktopCoords.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/linux/AtspiConnection.hpp"
#include "platform/linux/AtspiElementReader.hpp"
#include "platform/linux/EspeakSpeechEngine.hpp"
#include "platform/linux/TesseractTextRecognizer.hpp"
#include "speech/VisionSpeechReader.hpp"
#include "x11/X11Desktop.hpp"

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::XTestSession;

// The trailing slash lets app() form a script path by plain concatenation.
const std::string kApps = std::string(VISTREL_E2E_APPS_DIR) + "/";

// Everything the routes need, started once for all benchmarks.
struct Desk {
    // Declared first, so it is destroyed last: the child processes and the desktop connection
    // below go away while the X session object still exists.
    XTestSession session{[] {
        XTestSession::Options options;
        options.sessionBus = XTestSession::SessionBus::private_;
        return options;
    }()};
    std::optional<ChildProcess> accessibilityBus;
    std::optional<ChildProcess> controls;
    std::optional<ChildProcess> page;
    Point saveCentre;
    Point pageCentre;
    Point textCentre;
    testing::ThreadMainQueue queue;
    std::unique_ptr<x11::X11Desktop> desktop;
    testing::FakeToastPanels toasts;
    std::unique_ptr<EspeakSpeechEngine> speech;
    std::unique_ptr<AtspiConnection> accessibility;
    std::unique_ptr<AtspiElementReader> labels;
    std::unique_ptr<TesseractTextRecognizer> recognizer;
    // Both platforms hold raw pointers to members of this struct, so neither may stay installed
    // once the struct is gone.
    Platform withLabels;
    Platform recognitionOnly;
    xcb_connection_t* pointer = nullptr;
    // Set at the very end of the constructor; an early return leaves it false, and runRoute then
    // skips its benchmark.
    bool ready = false;

    Desk() {
        if (!session.isRunning()) return;
        // Exported into this process too, not just to the children, so that in-process code
        // looking up the session through the environment finds the private one. The split is at
        // the first '=', so A=b=c gives the name A and the value b=c.
        for (const std::string& entry : session.environment()) {
            const auto equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        accessibilityBus = ChildProcess::start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                                               session.environment(), ChildProcess::Output::discard);
        controls = app({"accessible_controls.py"});
        std::vector<std::string> page_args = {"text_lines.py", "500", "200", "1280", "800"};
        for (const char* line : {"Track 1 Vocals", "Track 2 Drums", "Track 3 Bass", "Reverb send", "Master out"}) {
            page_args.push_back(line);
        }
        page = app(page_args);
        // The script prints one "name x y w h" line per control and then "ready". The 15 seconds
        // apply to each read, and a read that yields nothing ends the loop as well. A line "save
        // 40 60 80 20" puts saveCentre at (80, 70).
        for (auto line = controls->readLine(15.0); line && *line != "ready"; line = controls->readLine(15.0)) {
            std::istringstream in(*line);
            std::string name;
            int x = 0, y = 0, w = 0, h = 0;
            in >> name >> x >> y >> w >> h;
            if (name == "save") saveCentre = {x + w / 2.0, y + h / 2.0};
        }
        if (auto line = page->readLine(15.0)) {
            std::istringstream in(*line);
            std::string word;
            int x = 0, y = 0, w = 0, h = 0;
            in >> word >> x >> y >> w >> h;
            pageCentre = {x + w / 2.0, y + h / 2.0};
            textCentre = {x + 200.0, y + 60.0};  // over the first lines
        }
        desktop = x11::X11Desktop::open(queue, session.display());
        if (!desktop) return;
        speech = std::make_unique<EspeakSpeechEngine>(EspeakSpeechEngine::Output::memory);
        accessibility = std::make_unique<AtspiConnection>();
        labels = std::make_unique<AtspiElementReader>(*accessibility);
        recognizer = std::make_unique<TesseractTextRecognizer>();
        withLabels = desktop->platform();
        withLabels.toastPanels = &toasts;
        withLabels.speech = speech.get();
        withLabels.accessibleElements = labels.get();
        withLabels.textRecognizer = recognizer.get();
        // Copied after the shared parts are filled in, so both routes speak through the same
        // engine and timeToSpeech can watch either. Without an element reader no label can be
        // found, which leaves text recognition.
        recognitionOnly = withLabels;
        recognitionOnly.accessibleElements = nullptr;
        pointer = xcb_connect(session.display().c_str(), nullptr);
        ready = true;
    }
    // This body runs before any member is destroyed, so the shared HUD and the global platform let
    // go of the toast panels, speech engine and readers while those still exist.
    ~Desk() {
        if (pointer) xcb_disconnect(pointer);
        VistrelHUD::resetSharedForTesting();
        Platform::install({});
    }

    // Takes argv by value because it rewrites it: {"text_lines.py", "500"} becomes the
    // interpreter, the full script path, then "500". The list must not be empty. Output is piped
    // because the constructor reads window positions from it.
    std::optional<ChildProcess> app(std::vector<std::string> argv) {
        argv[0] = kApps + argv[0];
        argv.insert(argv.begin(), "/usr/bin/python3");
        auto env = session.environment();
        env.push_back("GTK_THEME=Adwaita");
        return ChildProcess::start(argv, env, ChildProcess::Output::pipe);
    }

    void movePointer(Point q) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(pointer)).data->root;
        xcb_test_fake_input(pointer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(q.x),
                            static_cast<std::int16_t>(q.y), 0);
        // xcb buffers requests, so without the flush the motion might not reach the server. The
        // wait then runs the queue until the desktop reports the pointer at q, for at most 5
        // seconds, so a request does not act on the old position.
        xcb_flush(pointer);
        queue.runUntil([&] { return DesktopCoords::mouseGlobalPoint(*desktop->platform().screens) == q; }, 5.0);
    }

    // Seconds from the request to the first samples of the utterance it
    // causes; negative when nothing was spoken.
    double timeToSpeech(const std::function<void()>& request) {
        // The previous utterance is ended before counting, so that a larger count can only come
        // from this request.
        speech->stopImmediately();
        speech->waitUntilIdle(5.0);
        const std::size_t before = speech->utterances().size();
        const auto start = std::chrono::steady_clock::now();
        request();
        const auto deadline = start + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The request may need work done on the main queue, and this thread is the one that
            // runs it; sleeping alone would stall such a request.
            queue.runUntil([] { return true; }, 0.0);
            const auto utterances = speech->utterances();
            // An utterance can be listed before it has samples, so both conditions are needed. The
            // result uses the recorded time of the first sound, so the 200 microsecond polling
            // step adds nothing to it.
            if (utterances.size() > before && utterances.back().samples > 0) {
                return std::chrono::duration<double>(utterances.back().firstSound - start).count();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return -1.0;
    }
};

Desk& desk() {
    // Built on the first call, so the desktop starts when a benchmark first runs, not while
    // benchmarks are being registered.
    static Desk instance;
    return instance;
}

void runRoute(benchmark::State& state, bool useLabels, Point where,
              void (VisionSpeechReader::*request)(StageControl*, bool)) {
    Desk& d = desk();
    if (!d.ready) {
        state.SkipWithError("the desktop did not come up");
        return;
    }
    // The installed platform is process-wide and the previous route's stays in place, so each run
    // installs its own before any request.
    Platform::install(useLabels ? d.withLabels : d.recognitionOnly);
    d.movePointer(where);
    std::string spoken;
    for (auto _ : state) {
        const double seconds = d.timeToSpeech([&] { (VisionSpeechReader::shared().*request)(nullptr, false); });
        if (seconds < 0) {
            state.SkipWithError("nothing was spoken");
            return;
        }
        // Only this value is reported, which keeps stopping the old speech and waiting for silence
        // out of the figure.
        state.SetIterationTime(seconds);
        spoken = d.speech->utterances().back().text;
    }
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
    // joined to a temporary string.
    std::string label = "\"";
    label += spoken.substr(0, 40);
    label += '"';
    state.SetLabel(label);
}

void BM_LabelUnderPointer(benchmark::State& state) {
    runRoute(state, true, desk().saveCentre, &VisionSpeechReader::speakUnderCursor);
}
void BM_RecognitionUnderPointer(benchmark::State& state) {
    runRoute(state, false, desk().textCentre, &VisionSpeechReader::speakUnderCursor);
}
void BM_RecognitionOfWindow1280x800(benchmark::State& state) {
    runRoute(state, false, desk().pageCentre, &VisionSpeechReader::speakTargetWindow);
}

// Iteration counts are fixed because each pass speaks for real; otherwise the library would choose
// a count from the short reported times.
BENCHMARK(BM_LabelUnderPointer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecognitionUnderPointer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecognitionOfWindow1280x800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vistrel

BENCHMARK_MAIN();
