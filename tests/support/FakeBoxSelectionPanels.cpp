/*
 * Makes panels that draw nothing but record what they are told, and reports misuse as test
 * failures. A panel shares its State with the factory, which keeps it after the panel is
 * destroyed, so a test can still read the frame and drawings. Simulated mouse and key events go
 * the other way, through openLatest() to the input object given when the panel was made; the
 * factory does not own that object, which must outlive those events. The cursor depth is common to
 * all panels of one factory.
 */
#include "FakeBoxSelectionPanels.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vistrel::testing {

namespace {

class FakeBoxSelectionPanel final : public BoxSelectionPanel {
public:
    FakeBoxSelectionPanel(std::shared_ptr<FakeBoxSelectionPanels::State> state,
                          std::shared_ptr<FakeBoxSelectionPanels::Shared> shared)
        : state_(std::move(state)), shared_(std::move(shared)) {}

    void show(const Rect& bottomLeftFrame, StageWindowLevel windowLevel) override {
        // ADD_FAILURE marks the test as failed but carries on, so the state is still updated after
        // a misuse.
        if (state_->shown) ADD_FAILURE() << "box selection panel shown twice";
        if (state_->closed) ADD_FAILURE() << "box selection panel shown after close";
        state_->shown = true;
        state_->frame = bottomLeftFrame;
        state_->windowLevel = windowLevel;
    }
    void close() override {
        if (state_->closed) ADD_FAILURE() << "box selection panel closed twice";
        state_->closed = true;
    }
    void redraw(const BoxSelectionDrawing& drawing) override {
        if (state_->closed) ADD_FAILURE() << "redraw of a closed box selection panel";
        state_->drawings.push_back(drawing);
    }
    Size measureLabelText(const std::string& text, double) const override {
        std::size_t characters = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so this counts code
        // points: "é" is the two bytes C3 A9, counts once and measures 8 points wide.
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
        return {FakeBoxSelectionPanels::characterWidth * static_cast<double>(characters),
                FakeBoxSelectionPanels::lineHeight};
    }
    void pushCrosshairCursor() override { ++shared_->cursorDepth; }
    void popCursor() override {
        // Returning here keeps the depth from going below zero, where it would cancel out a later
        // push.
        if (shared_->cursorDepth == 0) {
            ADD_FAILURE() << "cursor popped without a push";
            return;
        }
        --shared_->cursorDepth;
    }

private:
    std::shared_ptr<FakeBoxSelectionPanels::State> state_;
    std::shared_ptr<FakeBoxSelectionPanels::Shared> shared_;
};

}  // namespace

FakeBoxSelectionPanels::~FakeBoxSelectionPanels() {
    if (openPanelCount() != 0) ADD_FAILURE() << openPanelCount() << " box selection panel(s) left open";
    if (shared_->cursorDepth != 0) ADD_FAILURE() << "crosshair cursor left pushed " << shared_->cursorDepth << " time(s)";
}

std::unique_ptr<BoxSelectionPanel> FakeBoxSelectionPanels::makeBoxSelectionPanel(BoxSelectionInput& input) {
    // Only a panel that is shown and not closed counts as open, so one that was made but not yet
    // shown passes this check.
    if (openPanelCount() != 0) ADD_FAILURE() << "a second box selection panel while one is open";
    auto state = std::make_shared<State>();
    state->input = &input;
    panels_.push_back(state);
    return std::make_unique<FakeBoxSelectionPanel>(std::move(state), shared_);
}

std::size_t FakeBoxSelectionPanels::openPanelCount() const {
    std::size_t open = 0;
    for (const auto& p : panels_) open += p->shown && !p->closed ? 1 : 0;
    return open;
}

const FakeBoxSelectionPanels::State& FakeBoxSelectionPanels::latest() const {
    if (panels_.empty()) {
        ADD_FAILURE() << "no box selection panel was made";
        // There is no State to return a reference to, so the call has to throw after reporting.
        throw std::out_of_range("box selection panel");
    }
    return *panels_.back();
}

FakeBoxSelectionPanels::State& FakeBoxSelectionPanels::openLatest(const char* what) {
    if (panels_.empty() || !panels_.back()->shown || panels_.back()->closed) {
        ADD_FAILURE() << what << " with no open box selection panel";
        throw std::logic_error("no open box selection panel");
    }
    return *panels_.back();
}

void FakeBoxSelectionPanels::mouseDown(Point p) { openLatest("mouse down").input->mouseDown(p); }
void FakeBoxSelectionPanels::mouseDragged(Point p) { openLatest("mouse drag").input->mouseDragged(p); }
void FakeBoxSelectionPanels::mouseUp(Point p) { openLatest("mouse up").input->mouseUp(p); }

BoxSelectionInput::KeyHandling FakeBoxSelectionPanels::keyDown(std::uint16_t keyCode) {
    return openLatest("key down").input->keyDown(keyCode);
}

void FakeBoxSelectionPanels::drag(Point from, Point to) {
    mouseDown(from);
    // The halfway point makes the receiver see a move before the final one: from (0, 0) to (100,
    // 40) it is (50, 20).
    mouseDragged(Point{(from.x + to.x) / 2.0, (from.y + to.y) / 2.0});
    mouseDragged(to);
    mouseUp(to);
}

}  // namespace vistrel::testing
