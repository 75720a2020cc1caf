/*
 * Runs the screen reader's two speaking calls against live windows and compares the toast, the
 * spoken utterance and the sizes of the captured images. The display, the applications and the
 * speech, label and recognition engines are started once and shared by the tests through static
 * pointers. Around each test a new desktop connection, toast recorder and size-recording
 * recognizer are put into the platform, and the shared reader and HUD are reset. A test moves the
 * pointer, notes how many utterances there are, asks for speech, then runs the main queue until a
 * newer utterance has been synthesised. An empty list of image sizes shows that a label was used;
 * a filled one shows that recognition ran.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AccessibleSession.hpp"
#include "ChildProcess.hpp"
#include "FakeToastPanels.hpp"
#include "PlatformScope.hpp"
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

// Reading the screen aloud on a real desktop: Xvfb with openbox, a D-Bus
// session bus with the accessibility bus, GTK 3 applications, the X11
// capture, Tesseract and espeak-ng (synthesising into memory).

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::FakeToastPanels;
using testing::ThreadMainQueue;
using testing::XTestSession;

const std::string kApps = std::string(VISTREL_E2E_SOURCE_DIR) + "/apps/";

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Dividing by 2.0 keeps the half of an odd size: x 10 with width 101 gives 60.5, not 60.
    Point centre() const { return {x + width / 2.0, y + height / 2.0}; }
};

// Reads from where the stream stands, so the caller must have taken the leading word off already.
// Numbers that are missing stay 0, which is how SetUp can tell a report without a usable frame by
// its zero width.
Frame parseFrame(std::istringstream& in) {
    Frame f;
    in >> f.x >> f.y >> f.width >> f.height;
    return f;
}

// Passes images on to Tesseract and keeps their sizes.
class SizeRecordingRecognizer final : public TextRecognizer {
public:
    // Keeps only a reference, so the inner recognizer has to outlive this one.
    explicit SizeRecordingRecognizer(TextRecognizer& inner) : inner_(inner) {}
    void recognizeLines(SharedPixelBuffer image, Completion completion) override {
        {
            // The lock covers the list alone and is released before the inner recognizer runs; a
            // completion that called sizes() on the same thread would otherwise block on it.
            std::lock_guard lock(mutex_);
            // The size has to be noted here, before the image is moved on. A null image is
            // recorded as 0 x 0, so it still counts as a request.
            sizes_.emplace_back(image ? image->width : 0, image ? image->height : 0);
        }
        inner_.recognizeLines(std::move(image), std::move(completion));
    }
    // Hands out a copy, so a caller can index and compare it without holding the lock.
    std::vector<std::pair<int, int>> sizes() const {
        std::lock_guard lock(mutex_);
        return sizes_;
    }

private:
    TextRecognizer& inner_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> sizes_;
};

// Moves the real pointer with XTest, as a person's mouse would.
class PointerMover {
public:
    // xcb_connect gives back a connection object even when it fails. The failure shows in moveTo
    // through xcb_connection_has_error, and the object must be disconnected in either case.
    explicit PointerMover(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~PointerMover() { xcb_disconnect(connection_); }
    PointerMover(const PointerMover&) = delete;
    PointerMover& operator=(const PointerMover&) = delete;

    // True means only that the X server accepted the motion. The coordinates are cast to 16-bit
    // whole pixels, so a fraction is dropped.
    bool moveTo(Point topLeft) {
        if (xcb_connection_has_error(connection_)) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto cookie = xcb_test_fake_input_checked(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                                                        static_cast<std::int16_t>(topLeft.x),
                                                        static_cast<std::int16_t>(topLeft.y), 0);
        // Waits for the server's verdict on the checked request. The result is null on success,
        // otherwise an error block that the caller has to release with free.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection_, cookie),
                                                                          &std::free);
        return !error;
    }

private:
    xcb_connection_t* connection_ = nullptr;
};

class ScreenReadingE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.sessionBus = XTestSession::SessionBus::private_;
        session_ = new XTestSession(options);
        // Leaves the pointers set further down null. SetUp fails on this same condition before it
        // uses them, and deleting a null pointer in the teardown does nothing.
        if (!session_->isRunning()) return;
        testing::adoptSessionEnvironment(*session_);
        // As the application does: the X authority file named up front, so
        // connections opened on several threads at once (the accessibility
        // reader's among them) never share the library's name buffer.
        if (!std::getenv("XAUTHORITY") && std::getenv("HOME")) {
            ::setenv("XAUTHORITY", (std::string(std::getenv("HOME")) + "/.Xauthority").c_str(), 1);
        }
        accessibilityBus_ = new std::optional<ChildProcess>(testing::startAccessibilityBus(*session_));
        controls_ = new std::optional<ChildProcess>(startApp({"accessible_controls.py"}));
        // The same window with its accessibility bridge off: what every
        // application shows while the desktop's accessibility bus is off.
        bridgeless_ = new std::optional<ChildProcess>(
            startApp({"accessible_controls.py", "1300", "500"}, AccessibilityBridge::off));
        // The last two arguments are the words that WindowLinesAreReadInOrder expects to hear.
        lines_ = new std::optional<ChildProcess>(
            startApp({"text_lines.py", "900", "160", "420", "220", "File", "Edit"}));
        speech_ = new EspeakSpeechEngine(EspeakSpeechEngine::Output::memory);
        accessibility_ = new AtspiConnection();
        labels_ = new AtspiElementReader(*accessibility_);
        tesseract_ = new TesseractTextRecognizer();
    }
    // Deletes in the reverse of the order of creation: the element reader before the connection it
    // was built on, and the applications and the accessibility bus before the session they run in.
    static void TearDownTestSuite() {
        delete tesseract_;
        delete labels_;
        delete accessibility_;
        delete speech_;
        delete lines_;
        delete bridgeless_;
        delete controls_;
        delete accessibilityBus_;
        delete session_;
    }

    enum class AccessibilityBridge { on, off };
    // The first element of argv is a script name, so argv must not be empty. {"text_lines.py",
    // "900"} becomes /usr/bin/python3, the script's full path under kApps, then "900". The path is
    // prefixed first, because the insertion shifts the script to index 1.
    static std::optional<ChildProcess> startApp(std::vector<std::string> argv,
                                                AccessibilityBridge bridge = AccessibilityBridge::on) {
        argv[0] = kApps + argv[0];
        argv.insert(argv.begin(), "/usr/bin/python3");
        std::vector<std::string> env = session_->environment();
        // GTK 3 reads NO_AT_BRIDGE at start-up, so the choice is fixed for the life of the
        // process; a value of 1 keeps the application off the accessibility bus.
        env.push_back(bridge == AccessibilityBridge::on ? "NO_AT_BRIDGE=0" : "NO_AT_BRIDGE=1");
        // A fixed theme keeps the look of the windows, and so the pictures given to recognition,
        // independent of the machine's own setting.
        env.push_back("GTK_THEME=Adwaita");
        return ChildProcess::start(argv, env, ChildProcess::Output::pipe);
    }

    // The app's report lines up to "ready" (and "ready ..." itself).
    static std::vector<std::string> readReport(std::optional<ChildProcess>& app) {
        std::vector<std::string> lines;
        if (!app) return lines;
        // Ends early, with the lines gathered so far, when no further line comes. An application
        // that hangs or exits therefore gives a short report, which the size checks in SetUp turn
        // into a failure.
        while (auto line = app->readLine(15.0)) {
            lines.push_back(*line);
            if (line->rfind("ready", 0) == 0) break;
        }
        return lines;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        ASSERT_TRUE(accessibilityBus_->has_value()) << "at-spi-bus-launcher could not be started";
        // The reports come through pipes and can be read only once, so the first test reads them
        // and the static maps keep them for the later ones.
        if (controlFrames_.empty()) {
            for (const std::string& line : readReport(*controls_)) {
                std::istringstream in(line);
                std::string name;
                in >> name;
                // A line such as "save 10 20 80 30" becomes the entry "save" with x 10, y 20,
                // width 80 and height 30.
                if (name != "ready") controlFrames_[name] = parseFrame(in);
            }
            for (const std::string& line : readReport(*bridgeless_)) {
                std::istringstream in(line);
                std::string name;
                in >> name;
                if (name != "ready") bridgelessFrames_[name] = parseFrame(in);
            }
            for (const std::string& line : readReport(*lines_)) {
                std::istringstream in(line);
                std::string word;
                in >> word;
                // For this window only the "ready" line matters: its four numbers are the window's
                // own frame.
                if (word == "ready") linesFrame_ = parseFrame(in);
            }
        }
        // Counts distinct names, since a repeated name overwrites its entry. The tests look up
        // "save", "open", "volume" and "blank".
        ASSERT_EQ(controlFrames_.size(), 4u) << "the accessible controls app did not report its controls";
        ASSERT_EQ(bridgelessFrames_.size(), 4u) << "the bridgeless controls app did not report its controls";
        ASSERT_GT(linesFrame_.width, 0) << "the text window did not come up";
        ASSERT_TRUE(speech_->isProducingSound());

        // Both objects are shared across the process, so without the reset a test would start with
        // the toast or speech state of the one before.
        VisionSpeechReader::resetSharedForTesting();
        VistrelHUD::resetSharedForTesting();
        desktop_ = x11::X11Desktop::open(queue_, session_->display());
        ASSERT_TRUE(desktop_);
        // Starts from the real desktop's services and replaces four of them. The platform holds
        // plain pointers, so the fixture and the suite keep ownership.
        Platform p = desktop_->platform();
        p.toastPanels = &toasts_;
        p.speech = speech_;
        p.accessibleElements = labels_;
        p.textRecognizer = &recognizer_;
        scope_ = std::make_unique<testing::PlatformScope>(p);
    }
    // The shared objects go first, while the platform is still installed, then the scope, and last
    // the desktop that the platform's services came from.
    void TearDown() override {
        VistrelHUD::resetSharedForTesting();
        VisionSpeechReader::resetSharedForTesting();
        scope_.reset();
        desktop_.reset();
    }

    // A failed ASSERT in a helper returns from the helper only; the calling test goes on, with the
    // failure recorded.
    void movePointer(Point topLeft) {
        ASSERT_TRUE(pointer_.moveTo(topLeft));
        // The server accepting the motion is not enough: the desktop must report the new position
        // too. The comparison is exact, so the target must be a point the desktop can report back.
        ASSERT_TRUE(queue_.runUntil([&] { return DesktopCoords::mouseGlobalPoint(*Platform::current().screens) == topLeft; }, 5.0))
            << "the pointer did not arrive at " << topLeft.x << "," << topLeft.y;
    }
    // Gives the first visible panel by index. No visible panel is nullopt, which is distinct from
    // a visible panel with empty text.
    std::optional<std::string> visibleToast() const {
        for (std::size_t i = 0; i < toasts_.panelCount(); ++i) {
            if (toasts_.panel(i).visible) return toasts_.panel(i).text;
        }
        return std::nullopt;
    }
    // The newest utterance, once espeak-ng has synthesised it to its end.
    std::optional<EspeakSpeechEngine::Utterance> finishedUtterance(std::size_t countBefore) {
        // countBefore must be taken before the call that speaks; taken afterwards it could include
        // the new utterance, and this would wait out its limit. Running the queue here also lets
        // work posted to the main thread proceed.
        const bool spoke = queue_.runUntil([&] { return speech_->utterances().size() > countBefore; }, 30.0);
        if (!spoke || !speech_->waitUntilIdle(10.0)) return std::nullopt;
        return speech_->utterances().back();
    }

    inline static XTestSession* session_ = nullptr;
    inline static std::optional<ChildProcess>* accessibilityBus_ = nullptr;
    inline static std::optional<ChildProcess>* controls_ = nullptr;
    inline static std::optional<ChildProcess>* bridgeless_ = nullptr;
    inline static std::optional<ChildProcess>* lines_ = nullptr;
    inline static EspeakSpeechEngine* speech_ = nullptr;
    inline static AtspiConnection* accessibility_ = nullptr;
    inline static AtspiElementReader* labels_ = nullptr;
    inline static TesseractTextRecognizer* tesseract_ = nullptr;
    inline static std::map<std::string, Frame> controlFrames_;
    inline static std::map<std::string, Frame> bridgelessFrames_;
    inline static Frame linesFrame_;

    // Declared ahead of desktop_, which is opened with it, so that the queue is destroyed after
    // the desktop.
    ThreadMainQueue queue_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    FakeToastPanels toasts_;
    // New for each test, so its list starts empty and a test can expect an exact number of images.
    SizeRecordingRecognizer recognizer_{*tesseract_};
    std::unique_ptr<testing::PlatformScope> scope_;
    PointerMover pointer_{session_->display()};
};

TEST_F(ScreenReadingE2ETest, LabelUnderThePointerIsShownAndSpoken) {
    struct Case {
        const char* control;
        std::string label;
    };
    // The parts are joined by ", " with the role last: "Volume", its value 0.5 and "slider" make
    // "Volume, 0.5, slider".
    const Case cases[] = {
        {"save", "Save, button"},
        {"open", "Open, push button"},
        {"volume", "Volume, 0.5, slider"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        movePointer(controlFrames_[c.control].centre());
        const std::size_t before = speech_->utterances().size();
        VisionSpeechReader::shared().speakUnderCursor(nullptr, false);
        // The label is read at once, before the call returns.
        EXPECT_EQ(visibleToast(), "Speech: " + c.label);
        const auto utterance = finishedUtterance(before);
        ASSERT_TRUE(utterance);
        EXPECT_EQ(utterance->text, c.label);
        EXPECT_TRUE(utterance->finished);
        EXPECT_GT(utterance->samples, 0u);
        EXPECT_TRUE(recognizer_.sizes().empty()) << "a label was read: nothing may be captured";
    }
}

// One button, read from its accessible name while its application is on the
// accessibility bus, and from the picture when it is not.
TEST_F(ScreenReadingE2ETest, AButtonIsReadFromTheBusWhenItsApplicationIsOnItAndByRecognitionOtherwise) {
    struct Case {
        const char* name;
        const std::map<std::string, Frame>* frames;
        bool recognised;
    };
    const Case cases[] = {
        {"on the bus", &controlFrames_, false},
        {"off the bus", &bridgelessFrames_, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same recognizer, so the count is compared with its value at the start
        // of the case rather than with zero.
        const std::size_t capturesBefore = recognizer_.sizes().size();
        movePointer(c.frames->at("open").centre());
        const std::size_t before = speech_->utterances().size();
        VisionSpeechReader::shared().speakUnderCursor(nullptr, false);
        const auto utterance = finishedUtterance(before);
        ASSERT_TRUE(utterance);
        EXPECT_EQ(recognizer_.sizes().size() > capturesBefore, c.recognised);
        if (c.recognised) {
            // Searches for the word instead of comparing the whole text, because the picture may
            // take in more than the button's caption.
            EXPECT_NE(utterance->text.find("Open"), std::string::npos) << utterance->text;
        } else {
            EXPECT_EQ(utterance->text, "Open, push button");
        }
    }
}

TEST_F(ScreenReadingE2ETest, ElementWithOnlyARoleIsReadByRecognition) {
    movePointer(controlFrames_["blank"].centre());
    const std::size_t before = speech_->utterances().size();
    VisionSpeechReader::shared().speakUnderCursor(nullptr, false);
    // Checked before the queue runs again, so a result delivered later cannot have shown a toast
    // yet.
    EXPECT_FALSE(visibleToast()) << "the recognition route shows its result only when it has one";
    const auto utterance = finishedUtterance(before);
    ASSERT_TRUE(utterance);
    ASSERT_EQ(recognizer_.sizes().size(), 1u);
    // Twice a region of 380 x 140 around the pointer, which here lies wholly on the display.
    EXPECT_EQ(recognizer_.sizes()[0], (std::pair{760, 280}));
    const auto toast = visibleToast();
    ASSERT_TRUE(toast);
    // The prefix marks text that came from a label; recognised text is shown without it, exactly
    // as it is spoken.
    EXPECT_EQ(toast->rfind("Speech: ", 0), std::string::npos);
    EXPECT_EQ(utterance->text, *toast);
}

TEST_F(ScreenReadingE2ETest, WindowLinesAreReadInOrder) {
    movePointer(linesFrame_.centre());
    const std::size_t before = speech_->utterances().size();
    VisionSpeechReader::shared().speakTargetWindow(nullptr, false);
    const auto utterance = finishedUtterance(before);
    ASSERT_TRUE(utterance);
    // The two recognised lines are joined by ". " into a single utterance.
    EXPECT_EQ(utterance->text, "File. Edit");
    EXPECT_EQ(visibleToast(), "File. Edit");
    ASSERT_EQ(recognizer_.sizes().size(), 1u);
    // The whole window is captured, at two image pixels for each of its pixels in both directions.
    EXPECT_EQ(recognizer_.sizes()[0], (std::pair{linesFrame_.width * 2, linesFrame_.height * 2}));
}

TEST_F(ScreenReadingE2ETest, RegionClippedAtTheDisplayEdgeIsCapturedAtTwiceItsClippedSize) {
    // Over the bare desktop at the left edge: no window, so no label.
    movePointer({10, 900});
    const std::size_t before = speech_->utterances().size();
    VisionSpeechReader::shared().speakUnderCursor(nullptr, false);
    const auto utterance = finishedUtterance(before);
    ASSERT_TRUE(utterance);
    ASSERT_EQ(recognizer_.sizes().size(), 1u);
    // With the pointer at x 10, a region 380 wide would run from -180 to 200. The display's edge
    // leaves 0 to 200, and twice 200 is 400; the height of 140 is not cut and gives 280.
    EXPECT_EQ(recognizer_.sizes()[0], (std::pair{400, 280}));
    EXPECT_EQ(utterance->text, "No readable label under cursor");
    EXPECT_EQ(visibleToast(), "No readable label under cursor");
}

}  // namespace
}  // namespace vistrel
