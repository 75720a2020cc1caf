#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ToastPanel.hpp"
#include "platform/ToastPanelFactory.hpp"
#include "platform/ToastPanelStyle.hpp"

namespace vistrel::testing {

// Toast panels that record what they show. The factory keeps every panel's
// state, so tests can inspect it after the owner has let the panel go.
class FakeToastPanels final : public ToastPanelFactory {
public:
    struct State {
        ToastPanelStyle style;
        std::string text;
        RGBAColor accent;
        Rect frame;
        Rect labelFrame;
        bool visible = false;
        int timesOrderedFront = 0;
        int timesFramed = 0;
    };

    std::unique_ptr<ToastPanel> makeToastPanel(const ToastPanelStyle& style) override;

    std::size_t panelCount() const { return panels_.size(); }
    // The panel made `index`-th; the test fails when there is none.
    const State& panel(std::size_t index = 0) const;
    bool anyVisible() const;

private:
    std::vector<std::shared_ptr<State>> panels_;
};

}  // namespace vistrel::testing
