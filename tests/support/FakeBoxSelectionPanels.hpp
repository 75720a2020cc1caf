#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BoxSelectionInput.hpp"
#include "platform/BoxSelectionPanel.hpp"
#include "platform/BoxSelectionPanelFactory.hpp"
#include "platform/StageWindowLevel.hpp"

namespace vistrel::testing {

// Box selection panels that check their contract and stand in for the user.
// The test fails on: a second panel made while one is open, show twice, an
// event, redraw or close on a closed panel, a cursor pop without a push, and,
// when the factory goes away, a panel left open or a cursor left pushed.
// Label text measures 8 points per character and 16 points high.
class FakeBoxSelectionPanels final : public BoxSelectionPanelFactory {
public:
    static constexpr double characterWidth = 8.0;
    static constexpr double lineHeight = 16.0;

    struct State {
        BoxSelectionInput* input = nullptr;
        bool shown = false;
        bool closed = false;
        Rect frame;
        std::optional<StageWindowLevel> windowLevel;
        std::vector<BoxSelectionDrawing> drawings;
    };

    ~FakeBoxSelectionPanels() override;

    std::unique_ptr<BoxSelectionPanel> makeBoxSelectionPanel(BoxSelectionInput& input) override;

    std::size_t panelCount() const { return panels_.size(); }
    std::size_t openPanelCount() const;
    int cursorDepth() const { return shared_->cursorDepth; }
    // The panel made last; the test fails when there is none.
    const State& latest() const;

    // The user, on the latest panel (view coordinates, y up). Each checks the
    // panel is open: a closed panel receives nothing.
    void mouseDown(Point viewPoint);
    void mouseDragged(Point viewPoint);
    void mouseUp(Point viewPoint);
    BoxSelectionInput::KeyHandling keyDown(std::uint16_t keyCode);
    // A whole drag from one point to another.
    void drag(Point from, Point to);

    struct Shared {
        int cursorDepth = 0;
    };

private:
    State& openLatest(const char* what);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<std::shared_ptr<State>> panels_;
};

}  // namespace vistrel::testing
