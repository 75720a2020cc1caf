/*
 * Checks reading the screen aloud, from the pure helpers up to the reader itself. The first part
 * covers composing a label, joining recognised lines and working out the capture rectangles. The
 * ScreenReadingTest fixture then drives the shared reader over fakes. It asks the accessible
 * element first when reading under the pointer, and otherwise takes the stage's frame or a
 * screenshot, passes it to the recogniser, and speaks and shows the result. Those later steps are
 * spread over the fake main queue, so a test has to run the queue and answer the capture and the
 * recogniser in that order.
 */
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "FakeToastPanels.hpp"
#include "PlatformScope.hpp"
#include "RecordingSpeechEngine.hpp"
#include "StageHarness.hpp"
#include "input/ControlHooks.hpp"
#include "orchestration/LiveStageWiring.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/AccessibleElementReader.hpp"
#include "platform/TextRecognizer.hpp"
#include "speech/AccessibleLabel.hpp"
#include "speech/OcrCapturePlan.hpp"
#include "speech/RecognizedText.hpp"
#include "speech/ScreenReadingHooks.hpp"
#include "stage/StageCanvasView.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;
using testing::FakeToastPanels;
using testing::RecordingSpeechEngine;
using testing::StageHarness;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// ---- Labels -------------------------------------------------------------------

struct LabelCase {
    const char* name;
    AccessibleAttributes attributes;
    // No value means that the element has nothing worth reading, and the reader then turns to text
    // recognition.
    std::optional<std::string> label;
};

class AccessibleLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AccessibleLabelTest, ComposesTitleDescriptionValueAndRole) {
    EXPECT_EQ(AccessibleLabel::compose(GetParam().attributes), GetParam().label);
}

using S = std::string;
// The parts come in the order title, description, value, role and are trimmed first. A part equal
// to an earlier one is left out, and the value is compared as text: 42.0 becomes "42" and matches
// the title "42". The match is exact, so "Save" and "save" are both read. A role with nothing
// before it gives no label.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibleLabelTest,
    ::testing::Values(
        LabelCase{"TitleEqualToDescriptionIsReadOnce", {S("Save"), S("Save"), {}, S("button")}, "Save, button"},
        LabelCase{"NumericValueInDecimalForm", {{}, S("Volume"), 0.5, S("slider")}, "Volume, 0.5, slider"},
        LabelCase{"WholeNumberHasNoFraction", {S("Level"), {}, 3.0, S("slider")}, "Level, 3, slider"},
        LabelCase{"NegativeAndSmallNumbers", {{}, {}, -0.125, {}}, "-0.125"},
        LabelCase{"RoleAloneIsNoLabel", {{}, {}, {}, S("drawing area")}, std::nullopt},
        LabelCase{"BlankStringsAreEmpty", {S("  \n"), S("\t"), {}, S("label")}, std::nullopt},
        LabelCase{"StringsAreTrimmed", {S("  Open\n"), S("Open file "), {}, S(" push button ")},
                  "Open, Open file, push button"},
        LabelCase{"ValueEqualToTitleIsReadOnce", {S("42"), {}, 42.0, S("spin button")}, "42, spin button"},
        LabelCase{"RepeatsAreExactMatchesOnly", {S("Save"), S("save"), {}, {}}, "Save, save"},
        LabelCase{"NoRoleAppendsNothing", {S("Mute"), {}, {}, {}}, "Mute"},
        LabelCase{"LongLabelIsNotShortened", {S(repeated("a", 500)), {}, {}, S("text")},
                  repeated("a", 500) + ", text"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Recognised text ------------------------------------------------------------

struct JoinCase {
    const char* name;
    std::vector<std::string> lines;
    // Counted in characters as a reader sees them, not in bytes or code points.
    std::size_t limit;
    std::string text;
};

class RecognizedTextTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(RecognizedTextTest, JoinsLinesInOrderAndCutsToTheLimit) {
    EXPECT_EQ(RecognizedText::join(GetParam().lines, GetParam().limit), GetParam().text);
}

// The cut is made in the joined text: "abc. def" with a limit of 4 leaves "abc.", part of the
// separator included. A letter with its combining mark counts as one character, and so does a flag
// made of two code points. The literal "e\xCC\x81" "a" is split because "a" is a hex digit and
// would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizedTextTest,
    ::testing::Values(JoinCase{"TwoLines", {"File", "Edit"}, 240, "File. Edit"},
                      JoinCase{"LinesAreNotTrimmedOrSorted", {" Zed ", "Alpha"}, 240, " Zed . Alpha"},
                      JoinCase{"NothingRecognised", {}, 240, ""},
                      JoinCase{"CutInsideTheSeparator", {"abc", "def"}, 4, "abc."},
                      JoinCase{"CutCountsCharactersNotBytes", {"\xC3\xA9t\xC3\xA9", "x"}, 3, "\xC3\xA9t\xC3\xA9"},
                      JoinCase{"CombiningMarkStaysWithItsLetter", {"e\xCC\x81" "a"}, 1, "e\xCC\x81"},
                      JoinCase{"FlagIsOneCharacter", {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!"}, 1,
                               "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpokenLinesCase {
    const char* name;
    // The words still carry their confidences here, so the word filter is tested along with the
    // joining.
    std::vector<RecognizedLine> lines;
    std::vector<std::string> spoken;
};

class RecognizedSpokenLinesTest : public ::testing::TestWithParam<SpokenLinesCase> {};

TEST_P(RecognizedSpokenLinesTest, KeepsLineOrderAndLeavesOutLinesWithNothingToSay) {
    EXPECT_EQ(RecognizedText::spokenLines(GetParam().lines), GetParam().spoken);
}

// Words are filtered before they are joined. A dropped word therefore leaves no double space, and
// a line that loses every word disappears instead of leaving an empty sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizedSpokenLinesTest,
    ::testing::Values(
        SpokenLinesCase{"WordsAreJoinedBySingleSpaces",
                        {{{{"Cutoff", 96.7f}, {"Frequency", 95.3f}}}, {{{"RESONANCE", 96.5f}, {"0.35", 96.0f}}}},
                        {"Cutoff Frequency", "RESONANCE 0.35"}},
        SpokenLinesCase{"LineOfGlyphsLeavesNoEmptySentence",
                        {{{{"Mixer", 96.3f}}}, {{{"(", 93.1f}, {"Y", 0.0f}}}, {{{"Drums", 96.5f}}}},
                        {"Mixer", "Drums"}},
        SpokenLinesCase{"DroppedWordInsideALineLeavesNoDoubleSpace",
                        {{{{"Cutoff", 96.7f}, {"(", 93.1f}, {"Frequency", 95.3f}}}},
                        {"Cutoff Frequency"}},
        SpokenLinesCase{"NothingRecognised", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Capture geometry -------------------------------------------------------------

ShareableContent::Display display(Rect frame) { return {7, frame}; }

struct RegionCase {
    const char* name;
    // Chooses which of the two configuration functions the row tests.
    bool wholeWindow;
    Rect area;  // the window, or a pointer at its origin
    Rect displayFrame;
    Rect sourceRect;
    int pixelWidth;
    int pixelHeight;
};

class OcrCapturePlanTest : public ::testing::TestWithParam<RegionCase> {};

// The source rectangle is in points relative to the display's own origin, while the pixel size is
// normally twice that rectangle. The mouse cursor must stay out of the picture, as it would cover
// the text being read.
TEST_P(OcrCapturePlanTest, ConfiguresTheStillImage) {
    const RegionCase& c = GetParam();
    const CaptureStreamConfiguration configuration =
        c.wholeWindow ? OcrCapturePlan::windowConfiguration(c.area, display(c.displayFrame))
                      : OcrCapturePlan::cursorConfiguration(c.area.origin, display(c.displayFrame));
    EXPECT_EQ(configuration.sourceRect, c.sourceRect);
    EXPECT_EQ(configuration.pixelWidth, c.pixelWidth);
    EXPECT_EQ(configuration.pixelHeight, c.pixelHeight);
    EXPECT_FALSE(configuration.showsCursor);
}

const Rect kDisplay{0, 0, 1920, 1080};
// The pointer's region is 380 by 140 points, so a pointer at (960, 540) gives the origin (960 -
// 190, 540 - 70) = (770, 470). At x = -90 the region runs from -280 to 100, and 100 points or 200
// pixels remain. A width of 290.3 doubles to 580.6 and is cut to 580. A 40 by 30 window would give
// 80 by 60 pixels and is raised to 128 by 128, while 3200 by 2400 is held to 2800 by 2200. An area
// off the display gives the whole display, at one pixel per point.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcrCapturePlanTest,
    ::testing::Values(
        RegionCase{"CursorRegionCentredOnPointer", false, {960, 540, 0, 0}, kDisplay, {770, 470, 380, 140}, 760, 280},
        RegionCase{"CursorRegionClippedAtLeftEdge", false, {-90, 540, 0, 0}, kDisplay, {0, 470, 100, 140}, 200, 280},
        RegionCase{"CursorRegionClippedAtBottomRight", false, {1900, 1070, 0, 0}, kDisplay, {1710, 1000, 210, 80}, 420,
                   160},
        RegionCase{"ClippedFractionsTruncate", false, {100.3, 100.3, 0, 0}, kDisplay,
                   {0, 100.3 - 70, (100.3 - 190) + 380, 140}, 580, 280},
        RegionCase{"CursorRegionIsDisplayLocal", false, {2500, 300, 0, 0}, {1920, 0, 1280, 1024},
                   {390, 230, 380, 140}, 760, 280},
        RegionCase{"CursorRegionOffDisplayTakesWholeDisplay", false, {5000, 5000, 0, 0}, kDisplay, kDisplay, 1920,
                   1080},
        RegionCase{"TinyWindowIsRaisedToTheMinimum", true, {100, 100, 40, 30}, kDisplay, {100, 100, 40, 30}, 128, 128},
        RegionCase{"LargeWindowIsBoundedToTheMaximum", true, {100, 100, 1600, 1200}, {0, 0, 3840, 2160},
                   {100, 100, 1600, 1200}, 2800, 2200},
        RegionCase{"WindowClippedToTheDisplay", true, {1500, -50, 800, 600}, kDisplay, {1500, 0, 420, 550}, 840, 1100},
        RegionCase{"WindowOffTheDisplayTakesWholeDisplay", true, {3000, 0, 800, 600}, kDisplay, kDisplay, 1920,
                   1080}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OcrCapturePlan, TheValueRegionIsSmallCentredClippedAndNeverTheWholeDisplay) {
    struct Case {
        const char* what;
        Point point;
        Rect displayFrame;
        std::optional<Rect> sourceRect;
        int pixelWidth = 0;
        int pixelHeight = 0;
    };
    // The region is 240 by 120 points around the point, so (960, 540) gives the origin (840, 480).
    // With y = 20 it would start at -40, and 80 points of height remain. On the second screen 2500
    // - 1920 - 120 = 460. Off the display there is no configuration, unlike the other two regions,
    // which fall back to the whole display.
    const Case cases[] = {
        {"centred on the point", {960, 540}, kDisplay, Rect{840, 480, 240, 120}, 480, 240},
        {"clipped at the top edge", {500, 20}, kDisplay, Rect{380, 0, 240, 80}, 480, 160},
        {"display-local on a second screen", {2500, 300}, {1920, 0, 1280, 1024}, Rect{460, 240, 240, 120}, 480, 240},
        {"off the display", {5000, 5000}, kDisplay, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CaptureStreamConfiguration> configuration =
            OcrCapturePlan::valueConfiguration(c.point, display(c.displayFrame));
        ASSERT_EQ(configuration.has_value(), c.sourceRect.has_value());
        // For the point off the display the missing result was all there was to check.
        if (!configuration) continue;
        EXPECT_EQ(configuration->sourceRect, *c.sourceRect);
        EXPECT_EQ(configuration->pixelWidth, c.pixelWidth);
        EXPECT_EQ(configuration->pixelHeight, c.pixelHeight);
        EXPECT_FALSE(configuration->showsCursor);
    }
}

TEST(OcrCapturePlan, CursorRegionIsCentredOnThePointer) {
    // 500 - 190 = 310 and 300 - 70 = 230. This step neither clips nor converts to the display's
    // coordinates.
    EXPECT_EQ(OcrCapturePlan::cursorRegion({500, 300}), (Rect{310, 230, 380, 140}));
}

struct CropCase {
    const char* name;
    int width;
    int height;
    OcrCapturePlan::PixelRect crop;
};

class StageCropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(StageCropTest, CropsTheCentreOfTheFrame) {
    EXPECT_EQ(OcrCapturePlan::stageCursorCrop(GetParam().width, GetParam().height), GetParam().crop);
}

// The crop is at most 640 by 240 pixels, and each side is limited by itself. In a 1920 by 1080
// frame the margins are (1920 - 640) / 2 = 640 and (1080 - 240) / 2 = 420. Odd margins round down:
// 641 by 243 leaves 1 and 3 pixels over, so the crop starts at 0 and 1.
INSTANTIATE_TEST_SUITE_P(Cases, StageCropTest,
                         ::testing::Values(CropCase{"FullHD", 1920, 1080, {640, 420, 640, 240}},
                                           CropCase{"SmallFrameUsedWhole", 500, 200, {0, 0, 500, 200}},
                                           CropCase{"OddMarginsTruncate", 641, 243, {0, 1, 640, 240}},
                                           CropCase{"NarrowButTall", 300, 1000, {0, 380, 300, 240}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OcrCapturePlan, CropCopiesThePixelsOfTheCentre) {
    PixelBuffer frame = PixelBuffer::make(1920, 1080);
    // Mark the crop's first and last pixels and one just outside it.
    frame.row(420)[640 * 4] = 11;
    // The last pixel of the crop is in row 420 + 239 and column 640 + 639. A pixel takes four
    // bytes, and offset 2 picks one inside the pixel, so a copy that is short by a few bytes is
    // noticed.
    frame.row(659)[1279 * 4 + 2] = 22;
    frame.row(419)[640 * 4] = 99;
    const PixelBuffer crop = OcrCapturePlan::cropStageFrameForCursor(frame);
    ASSERT_EQ(crop.width, 640);
    ASSERT_EQ(crop.height, 240);
    EXPECT_EQ(crop.row(0)[0], 11);
    EXPECT_EQ(crop.row(239)[639 * 4 + 2], 22);
    // The 99 was placed in the row just above the crop, so finding it anywhere in here means that
    // the copy started too early.
    for (int y = 0; y < crop.height; ++y) {
        for (int x = 0; x < crop.width * 4; ++x) ASSERT_NE(crop.row(y)[x], 99);
    }
}

// ---- The reader ------------------------------------------------------------------------

// Answers with attributes the test sets and records each question.
class FakeElementReader final : public AccessibleElementReader {
public:
    std::optional<AccessibleAttributes> attributesOfElementAt(Point globalPoint,
                                                              std::optional<std::int32_t> pid) override {
        // Recorded before answering, so an empty list of questions shows that the reader didn't
        // ask at all.
        questions.push_back({globalPoint, pid});
        return answer;
    }
    void readAttributesOfElementAt(Point globalPoint, std::optional<std::int32_t> pid,
                                   AttributesCompletion completion) override {
        // The completion runs inside the call. That is why tests can check a spoken label straight
        // after the request, without running the queue.
        completion(attributesOfElementAt(globalPoint, pid));
    }
    // Empty unless a test sets it, which stands for an element that gave no attributes.
    std::optional<AccessibleAttributes> answer;
    std::vector<std::pair<Point, std::optional<std::int32_t>>> questions;
};

// Keeps each request until the test answers it, as a recogniser that takes
// its time would; answers arrive on the test thread, never inside the request.
class FakeRecognizer final : public TextRecognizer {
public:
    void recognizeLines(SharedPixelBuffer image, Completion completion) override {
        // Kept after the request is answered, so tests can still look at the sizes of the
        // pictures.
        images.push_back(image);
        pending.push_back(std::move(completion));
    }
    // Answers with lines whose every word was read with full confidence.
    bool answer(std::optional<std::vector<std::string>> lines) {
        // No list at all stands for a recogniser that failed, which is different from an empty
        // list, where it ran and found nothing.
        if (!lines) return answerWords(std::nullopt);
        std::vector<RecognizedLine> read;
        for (const std::string& text : *lines) {
            RecognizedLine line;
            std::istringstream words(text);
            // The text is split at whitespace, as the reader expects separate words, and 96 is
            // high enough to pass the word filter.
            for (std::string word; words >> word;) line.words.push_back({word, 96.0f});
            read.push_back(std::move(line));
        }
        return answerWords(std::move(read));
    }
    bool answerWords(std::optional<std::vector<RecognizedLine>> lines) {
        // Returning false lets a test's ASSERT_TRUE report that no request was waiting.
        if (pending.empty()) return false;
        // The oldest request is answered first. It is taken off the queue before it runs, so a
        // completion that asks for another recognition finds the queue in order.
        Completion completion = std::move(pending.front());
        pending.pop_front();
        completion(std::move(lines));
        return true;
    }
    std::vector<SharedPixelBuffer> images;
    std::deque<Completion> pending;
};

class ScreenReadingTest : public ::testing::Test {
protected:
    // The process's own ID on the fake desktop, expected among the applications left out of
    // screenshots. The other ID owns the "Mixer" window that is to be read.
    static constexpr std::int32_t kOwnPID = 500;
    static constexpr std::int32_t kAppPID = 42;

    ScreenReadingTest() {
        VisionSpeechReader::resetSharedForTesting();
        VistrelHUD::resetSharedForTesting();
        VistrelHUD::setToastSettingReader([] { return false; });  // only forced toasts show
        stage.desktop.setTrusted(true);
        stage.desktop.setOwnPID(kOwnPID);
        // This point lies inside the window added below, which spans x 900 to 1000 and y 500 to
        // 560. That makes it both the window under the pointer and the target window.
        stage.desktop.setMouseGlobal({960, 540});
        stage.desktop.addWindow(FakeDesktop::makeWindow(31, kAppPID, "Mixer", "Mixer", {900, 500, 100, 60}));
    }
    ~ScreenReadingTest() override {
        VistrelHUD::resetSharedForTesting();
        // The setting reader is static, so the one installed by the constructor has to be taken
        // out again before other tests run.
        VistrelHUD::setToastSettingReader(nullptr);
        VisionSpeechReader::resetSharedForTesting();
    }

    // Builds the platform record from the fixture's own fakes. It stores their addresses, so the
    // fakes must stay where they are for as long as the record is in use.
    Platform platform() {
        Platform p = stage.desktop.installInto({});
        p.mainQueue = &stage.mainQueue;
        p.capture = &stage.capture;
        p.stagePanels = &stage.panels;
        p.stageInput = &stage.hook;
        p.toastPanels = &toasts;
        p.speech = &speech;
        p.accessibleElements = &labels;
        p.textRecognizer = &recognizer;
        return p;
    }

    // Fetched anew at each use, because resetSharedForTesting() replaces the reader and a stored
    // reference would then dangle.
    VisionSpeechReader& reader() { return VisionSpeechReader::shared(); }
    void run() { stage.mainQueue.runPending(); }
    // Answers the capture's content query with the one display and this
    // process's and the companion's applications among others.
    void answerContent() {
        // An ASSERT in a helper leaves just the helper, not the test, so the checks after a call
        // still run when this one fails.
        ASSERT_TRUE(stage.capture.answerContentQuery(stage.content(
            {{kAppPID, "org.example.mixer"}, {kOwnPID, "vistrel"}, {77, "com.velkan.ambient"}})));
        // Carries the answer onward: the still is taken, and the recogniser gets its request if
        // there is a picture.
        run();
    }
    void setStill(int width, int height) {
        // The picture's contents don't matter, since the fake recogniser answers from a script.
        // The size is what tests can recognise it by.
        stage.capture.setStillImage(std::make_shared<const PixelBuffer>(PixelBuffer::make(width, height)));
    }
    std::vector<std::string> spoken() const {
        std::vector<std::string> texts;
        for (const auto& call : speech.calls()) {
            // The engine records other kinds of call as well, and those are left out here.
            if (call.kind == RecordingSpeechEngine::Call::Kind::speak) texts.push_back(call.text);
        }
        return texts;
    }
    // Gives the text of the first visible panel. A panel that was used and then hidden doesn't
    // count, so no value means that nothing is on show.
    std::optional<std::string> visibleToast() const {
        for (std::size_t i = 0; i < toasts.panelCount(); ++i) {
            if (toasts.panel(i).visible) return toasts.panel(i).text;
        }
        return std::nullopt;
    }
    std::optional<std::string> caption() {
        auto canvas = stage.controller().canvasView();
        // No canvas and a hidden caption are reported alike, as neither shows text to the user.
        if (!canvas || canvas->overlays().caption.hidden) return std::nullopt;
        return canvas->overlays().caption.text;
    }
    void startStageWithFrame(int width, int height) {
        StageStartOptions options;
        options.wholeDisplay = true;
        stage.startLive(options);
        // The stage needs a delivered frame before the reader can use it. Without one the reader
        // takes a screenshot instead.
        ASSERT_TRUE(stage.deliverFrame(width, height));
        stage.settle();
        ASSERT_TRUE(stage.controller().isActive());
    }

    StageHarness stage{Rect{0, 0, 1920, 1080}};
    FakeToastPanels toasts;
    RecordingSpeechEngine speech;
    FakeElementReader labels;
    FakeRecognizer recognizer;
    // Declared last, because platform() takes the addresses of the members above. It is also
    // destroyed first, so the record is withdrawn before the fakes it points to are gone.
    testing::PlatformScope scope{platform()};
};

TEST_F(ScreenReadingTest, LabelUnderThePointerIsShownWithPrefixAndSpokenAtOnce) {
    labels.answer = AccessibleAttributes{S("Save"), S("Save"), {}, S("button")};
    reader().speakUnderCursor(&stage.controller(), false);

    // The queue hasn't been run yet, so a label is spoken within the call itself. The title equals
    // the description and is read once.
    EXPECT_EQ(spoken(), std::vector<std::string>{"Save, button"});
    EXPECT_FLOAT_EQ(speech.calls().back().rate, 0.52f);
    EXPECT_EQ(speech.calls().back().language, "en-US");
    EXPECT_EQ(visibleToast(), "Speech: Save, button");
    EXPECT_EQ(toasts.panel().accent, RGBAColor::systemYellow());
    // The label's question names the owner of the window in front there.
    ASSERT_EQ(labels.questions.size(), 1u);
    EXPECT_EQ(labels.questions[0].first, (Point{960, 540}));
    EXPECT_EQ(labels.questions[0].second, kAppPID);
    run();
    EXPECT_EQ(stage.capture.pendingQueries(), 0u) << "no capture when a label was read";
    // The label's toast lasts 2.8 s: it is visible at 2.79 s and gone at 2.81 s.
    stage.mainQueue.advance(2.79);
    EXPECT_TRUE(visibleToast());
    stage.mainQueue.advance(0.02);
    EXPECT_FALSE(visibleToast());
}

TEST_F(ScreenReadingTest, RoleAloneTakesTheRecognitionRoute) {
    // A role without a name composes to no label, so the reader goes on to a screenshot.
    labels.answer = AccessibleAttributes{{}, {}, {}, S("drawing area")};
    setStill(760, 280);
    reader().speakUnderCursor(&stage.controller(), false);
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(stage.capture.pendingQueries(), 0u) << "the capture starts in a task of its own";
    // The route takes several turns of the queue: this one starts the capture, answerContent()
    // brings the picture to the recogniser, and the run after the recogniser's answer speaks the
    // text.
    run();
    answerContent();
    ASSERT_EQ(recognizer.images.size(), 1u);
    ASSERT_TRUE(recognizer.answer(std::vector<std::string>{"Bypass"}));
    run();
    EXPECT_EQ(spoken(), std::vector<std::string>{"Bypass"});
    EXPECT_EQ(visibleToast(), "Bypass");
    // Recognised text stays for 3.2 s, longer than a label, and is shown without the "Speech: "
    // prefix.
    stage.mainQueue.advance(3.19);
    EXPECT_TRUE(visibleToast());
    stage.mainQueue.advance(0.02);
    EXPECT_FALSE(visibleToast());
}

TEST_F(ScreenReadingTest, TitleBarButtonsReadAsTextAreNeitherShownNorSpoken) {
    labels.answer = AccessibleAttributes{{}, {}, {}, S("push button")};
    setStill(760, 280);
    reader().speakUnderCursor(nullptr, false);
    run();
    answerContent();
    // The first line consists of one word at a confidence of 31, which the filter drops. The line
    // must vanish altogether, or the sentence would begin with a stray separator.
    ASSERT_TRUE(recognizer.answerWords(std::vector<RecognizedLine>{
        {{{"=)5)s", 31.0f}}},
        {{{"Cutoff", 96.7f}, {"Frequency", 95.3f}}},
        {{{"RESONANCE", 96.5f}, {"0.35", 96.0f}, {"DRIVE", 95.8f}, {"3", 95.0f}, {"DB", 96.7f}}}}));
    run();
    EXPECT_EQ(spoken(), std::vector<std::string>{"Cutoff Frequency. RESONANCE 0.35 DRIVE 3 DB"});
    EXPECT_EQ(visibleToast(), "Cutoff Frequency. RESONANCE 0.35 DRIVE 3 DB");
}

TEST_F(ScreenReadingTest, OnlyGlyphsRecognisedIsSpokenAsNothingReadable) {
    setStill(400, 300);
    reader().speakTargetWindow(nullptr, false);
    run();
    answerContent();
    // One line is a row of lone letters and the other a sign without a letter or digit. Both are
    // emptied by the filter, so the result is the same as if nothing had been recognised.
    ASSERT_TRUE(recognizer.answerWords(std::vector<RecognizedLine>{{{{"o", 87.6f}, {"x", 95.7f}}},
                                                                   {{{"\xC2\xAE", 83.7f}}}}));
    run();
    EXPECT_EQ(spoken(), std::vector<std::string>{std::string(VisionSpeechReader::noWindowText)});
}

TEST_F(ScreenReadingTest, UntrustedOrStageUpSkipsTheLabel) {
    labels.answer = AccessibleAttributes{S("Save"), {}, {}, S("button")};
    stage.desktop.setTrusted(false);
    // Either condition is enough to skip the label: this request has the stage down but no trust,
    // and the next has trust but the stage up.
    reader().speakUnderCursor(&stage.controller(), false);
    stage.desktop.setTrusted(true);
    reader().speakUnderCursor(&stage.controller(), true);
    EXPECT_TRUE(labels.questions.empty());
    run();
    // The second request says that the stage is up, but no frame was ever delivered, so it needs a
    // screenshot too.
    EXPECT_EQ(stage.capture.pendingQueries(), 2u);
}

TEST_F(ScreenReadingTest, CursorStillIsTheRegionAroundThePointerWithoutVistrel) {
    setStill(760, 280);
    reader().speakUnderCursor(nullptr, false);
    run();
    answerContent();
    EXPECT_FALSE(stage.capture.lastOnScreenOnly() == false);
    EXPECT_FALSE(stage.capture.lastExcludedDesktopWindows());
    const auto configuration = stage.capture.lastStillConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->sourceRect, (Rect{770, 470, 380, 140}));
    EXPECT_EQ(configuration->pixelWidth, 760);
    EXPECT_EQ(configuration->pixelHeight, 280);
    const auto filter = stage.capture.lastStillFilter();
    ASSERT_TRUE(filter);
    // The process itself and the companion application with PID 77 are left out of the picture, so
    // their own panels aren't read back. The mixer stays in, as its text is what the user wants to
    // hear.
    std::vector<std::int32_t> excluded;
    for (const auto& app : filter->excludedApplications) excluded.push_back(app.pid);
    EXPECT_EQ(excluded, (std::vector<std::int32_t>{kOwnPID, 77}));
}

TEST_F(ScreenReadingTest, WindowStillIsTheTargetWindowAtTwicePointsWithinBounds) {
    setStill(128, 128);
    reader().speakTargetWindow(nullptr, false);
    run();
    answerContent();
    const auto configuration = stage.capture.lastStillConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->sourceRect, (Rect{900, 500, 100, 60}));
    // The window is 100 by 60 points and doubles to 200 by 120 pixels, of which the height is then
    // raised to the minimum of 128.
    EXPECT_EQ(configuration->pixelWidth, 200);
    EXPECT_EQ(configuration->pixelHeight, 128);
}

TEST_F(ScreenReadingTest, NoCaptureSpeaksThePermissionSentenceAndShowsNothing) {
    struct Case {
        const char* name;
        bool wholeWindow;
        bool contentRefused;  // else the screenshot itself fails
        std::string sentence;
    };
    const Case cases[] = {
        {"cursor, content refused", false, true, "Screen Recording permission needed to read custom controls."},
        {"cursor, screenshot fails", false, false, "Screen Recording permission needed to read custom controls."},
        {"window, content refused", true, true, "Screen Recording permission needed to read window text."},
        {"window, screenshot fails", true, false, "Screen Recording permission needed to read window text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisionSpeechReader::resetSharedForTesting();
        // Emptied by assignment so that spoken() covers this case alone. The object stays at the
        // address that the platform record holds.
        speech = RecordingSpeechEngine{};
        // Without a still the screenshot fails even after the content query has been answered,
        // which is the second way to end up without a picture.
        stage.capture.setStillImage(nullptr);
        if (c.wholeWindow) {
            reader().speakTargetWindow(nullptr, false);
        } else {
            reader().speakUnderCursor(nullptr, false);
        }
        run();
        // A refused query ends the attempt before a screenshot is tried. In the other cases the
        // content is given and the still is what's missing.
        if (c.contentRefused) {
            ASSERT_TRUE(stage.capture.answerContentQuery(std::nullopt));
            run();
        } else {
            answerContent();
        }
        EXPECT_EQ(spoken(), std::vector<std::string>{c.sentence});
        // With no picture the recogniser must not be asked. The sentence is spoken but not shown,
        // so no toast panel is created either.
        EXPECT_TRUE(recognizer.pending.empty());
        EXPECT_EQ(toasts.panelCount(), 0u);
    }
}

TEST_F(ScreenReadingTest, NothingRecognisedIsShownAndSpokenAsSuch) {
    struct Case {
        const char* name;
        bool wholeWindow;
        std::optional<std::vector<std::string>> lines;
        std::string text;
    };
    const Case cases[] = {
        {"cursor, no lines", false, std::vector<std::string>{}, "No readable label under cursor"},
        {"cursor, recogniser failed", false, std::nullopt, "No readable label under cursor"},
        {"window, no lines", true, std::vector<std::string>{}, "No readable text found in window"},
        {"window, recogniser failed", true, std::nullopt, "No readable text found in window"},
    };
    // A picture is available here, so the result tells of missing text and not of a missing
    // permission. A failed recogniser and an empty result lead to the same words.
    setStill(200, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech = RecordingSpeechEngine{};
        if (c.wholeWindow) {
            reader().speakTargetWindow(nullptr, false);
        } else {
            reader().speakUnderCursor(nullptr, false);
        }
        run();
        answerContent();
        ASSERT_TRUE(recognizer.answer(c.lines));
        run();
        EXPECT_EQ(spoken(), std::vector<std::string>{c.text});
        EXPECT_EQ(visibleToast(), c.text);
    }
}

TEST_F(ScreenReadingTest, LongWindowTextIsCutForSpeechToastAndCaption) {
    const std::string line = repeated("0123456789", 100);  // 1000 characters
    setStill(400, 300);
    reader().speakTargetWindow(nullptr, false);
    run();
    answerContent();
    ASSERT_TRUE(recognizer.answer(std::vector<std::string>{line}));
    run();
    ASSERT_EQ(spoken().size(), 1u);
    // The three outputs have limits of their own: 900 characters for speech, 120 for the toast and
    // 160 for the stage's caption. The line of 1000 characters is longer than each of them.
    EXPECT_EQ(spoken()[0], line.substr(0, 900));
    EXPECT_EQ(visibleToast(), line.substr(0, 120));
    // The toast for a window's text lasts 3.5 s.
    stage.mainQueue.advance(3.49);
    EXPECT_TRUE(visibleToast());
    stage.mainQueue.advance(0.02);
    EXPECT_FALSE(visibleToast());

    // With the stage up the text goes to the stage's caption and no toast is shown. The frame
    // delivered here takes the place of the screenshot.
    startStageWithFrame(800, 600);
    reader().speakTargetWindow(&stage.controller(), true);
    run();
    EXPECT_EQ(stage.capture.pendingQueries(), 0u) << "the stage's frame is read, not a screenshot";
    ASSERT_TRUE(recognizer.answer(std::vector<std::string>{line}));
    run();
    EXPECT_EQ(caption(), line.substr(0, 160));
    EXPECT_FALSE(visibleToast());
    EXPECT_EQ(spoken().back(), line.substr(0, 900));
    // The caption for a window's text lasts 4.5 s, longer than the toast with its shorter text.
    stage.mainQueue.advance(4.49);
    EXPECT_TRUE(caption());
    stage.mainQueue.advance(0.02);
    EXPECT_FALSE(caption());
    // The stage is stopped and its remaining work run off while the fakes it uses still exist.
    stage.controller().stopStage(StageStop::silent);
    stage.settle();
}

TEST_F(ScreenReadingTest, StageFrameIsCroppedForTheCursorAndWholeForTheWindow) {
    startStageWithFrame(1920, 1080);
    labels.answer = AccessibleAttributes{S("Save"), {}, {}, S("button")};
    // Both readings are asked for before the queue runs, so their pictures reach the recogniser in
    // this order: first the 640 by 240 crop around the centre, then the whole frame.
    reader().speakUnderCursor(&stage.controller(), true);
    reader().speakTargetWindow(&stage.controller(), true);
    run();
    EXPECT_TRUE(labels.questions.empty());
    ASSERT_EQ(recognizer.images.size(), 2u);
    EXPECT_EQ(recognizer.images[0]->width, 640);
    EXPECT_EQ(recognizer.images[0]->height, 240);
    EXPECT_EQ(recognizer.images[1]->width, 1920);
    EXPECT_EQ(recognizer.images[1]->height, 1080);
    ASSERT_TRUE(recognizer.answer(std::vector<std::string>{"Cutoff", "Q"}));
    run();
    // Each recognised line is filtered by itself, so the lone "Q" is kept as a label.
    EXPECT_EQ(caption(), "Cutoff. Q");
    // The caption for the text under the pointer lasts 3.4 s.
    stage.mainQueue.advance(3.39);
    EXPECT_TRUE(caption());
    stage.mainQueue.advance(0.02);
    EXPECT_FALSE(caption());
    // The second reading reaches speech later and cuts the first one off.
    ASSERT_TRUE(recognizer.answer(std::vector<std::string>{"Resonance"}));
    run();
    // The first text still counts as being spoken, so the new one interrupts it and doesn't wait
    // behind it.
    EXPECT_EQ(speech.cutOff(), std::vector<std::string>{"Cutoff. Q"});
    EXPECT_EQ(speech.speaking(), "Resonance");
    stage.controller().stopStage(StageStop::silent);
    stage.settle();
}

TEST_F(ScreenReadingTest, StageWithoutAFrameFallsBackToTheScreenshot) {
    StageStartOptions options;
    options.wholeDisplay = true;
    stage.startLive(options);
    // No frame was delivered after the start, so this still is what gets read. Its width of 760
    // tells it apart from a stage crop, which is at most 640 wide.
    setStill(760, 280);
    reader().speakUnderCursor(&stage.controller(), true);
    run();
    answerContent();
    ASSERT_EQ(recognizer.images.size(), 1u);
    EXPECT_EQ(recognizer.images[0]->width, 760);
    stage.controller().stopStage(StageStop::silent);
    stage.settle();
}

TEST_F(ScreenReadingTest, HooksReachTheReaderThroughTheStoresStage) {
    ControlHooks hooks;
    // Fills in the two reading hooks, which are checked before use because calling an empty
    // std::function throws.
    installScreenReadingHooks(hooks);
    ASSERT_TRUE(hooks.speakUnderCursor);
    ASSERT_TRUE(hooks.speakTargetWindow);
    labels.answer = AccessibleAttributes{S("Play"), {}, {}, S("toggle button")};
    const std::unique_ptr<LiveStageController> live = makeLiveStage(Platform::current());
    // The label is spoken during this call, so it needs no picture. The one image counted at the
    // end belongs to the window reading.
    hooks.speakUnderCursor(*live, false);
    EXPECT_EQ(spoken(), std::vector<std::string>{"Play, toggle button"});
    setStill(300, 300);
    hooks.speakTargetWindow(*live, false);
    run();
    answerContent();
    EXPECT_EQ(recognizer.images.size(), 1u);
}

TEST_F(ScreenReadingTest, BlankTextLeavesSpeechRunningAndNewTextCutsItOff) {
    reader().speakText("Zoom 2.5x");
    // Text is trimmed before it is judged, so blank text counts as nothing to say and must return
    // before the running speech is stopped.
    reader().speakText("   ");
    EXPECT_EQ(speech.speaking(), "Zoom 2.5x");
    EXPECT_TRUE(speech.cutOff().empty());
    reader().speakText(" Hello\n");
    EXPECT_EQ(speech.speaking(), "Hello");
    EXPECT_EQ(speech.cutOff(), std::vector<std::string>{"Zoom 2.5x"});
}

}  // namespace
}  // namespace vistrel
