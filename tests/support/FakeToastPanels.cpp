/*
 * Every toast panel writes to a state object it shares with the factory, which holds them in
 * creation order for tests to read. The state starts from the style, so it is meaningful before
 * any setter has run.
 */
#include "FakeToastPanels.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vistrel::testing {

namespace {

class FakeToastPanel final : public ToastPanel {
public:
    explicit FakeToastPanel(std::shared_ptr<FakeToastPanels::State> state) : state_(std::move(state)) {}

    void setText(const std::string& text) override { state_->text = text; }
    void setAccent(const RGBAColor& accent) override { state_->accent = accent; }
    void setFrame(const Rect& bottomLeftFrame, const Rect& labelFrame) override {
        state_->frame = bottomLeftFrame;
        state_->labelFrame = labelFrame;
        // The frame taken from the style is not counted, so a new panel starts at 0.
        ++state_->timesFramed;
    }
    void orderFrontRegardless() override {
        state_->visible = true;
        ++state_->timesOrderedFront;
    }
    void orderOut() override { state_->visible = false; }

private:
    std::shared_ptr<FakeToastPanels::State> state_;
};

}  // namespace

std::unique_ptr<ToastPanel> FakeToastPanels::makeToastPanel(const ToastPanelStyle& style) {
    auto state = std::make_shared<State>();
    state->style = style;
    state->text = style.text;
    state->accent = style.borderColor;
    state->frame = style.contentRect;
    state->labelFrame = style.labelFrame;
    // The list takes its copy before the pointer is moved into the panel.
    panels_.push_back(state);
    return std::make_unique<FakeToastPanel>(std::move(state));
}

const FakeToastPanels::State& FakeToastPanels::panel(std::size_t index) const {
    if (index >= panels_.size()) {
        ADD_FAILURE() << "no toast panel #" << index << " was made (" << panels_.size() << " made)";
        // ADD_FAILURE marks the test failed but lets it run on, and there is no state to return a
        // reference to, so the throw ends the call.
        throw std::out_of_range("toast panel");
    }
    return *panels_[index];
}

bool FakeToastPanels::anyVisible() const {
    for (const auto& p : panels_) {
        // Only orderOut() clears this flag; destroying a panel does not.
        if (p->visible) return true;
    }
    return false;
}

}  // namespace vistrel::testing
