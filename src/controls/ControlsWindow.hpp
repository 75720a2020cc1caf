#pragma once

#include <array>
#include <vector>

#include <QWidget>

#include "controls/ControlsActions.hpp"

namespace vistrel {
class ProductServices;
class StageCommands;
class VistrelStore;
}  // namespace vistrel

namespace vistrel::controls {

class ControlsCard;

// The controls window: one scrolling column of cards showing the status,
// the main actions, every setting, the hot keys, the permissions and the
// product services. Every control reads the store (or the coordinator) and
// calls its operations; the window re-reads both after each change, from
// wherever it came. Closing only hides it, so the same window is shown again.
class ControlsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int height = 700;

    ControlsWindow(StageCommands& commands, ProductServices& productServices, ControlsActions actions = {},
                   QWidget* parent = nullptr);
    ~ControlsWindow() override;

    // Shows the window in front and gives it the keyboard.
    void present();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followHaloWithRail();
    void followMotionPreference();

    StageCommands* commands_ = nullptr;
    VistrelStore* store_ = nullptr;
    ProductServices* productServices_ = nullptr;
    std::vector<ControlsCard*> cards_;
    // Whether each of Qt's widget animations (pop-up menus opening, tool tips
    // fading) was on when the window was made: they are turned off while the
    // desktop asks for reduced motion, and back to this when it no longer does.
    std::array<bool, 6> animationsAtStart_{};
    // The halo setting as last seen while the window was shown.
    bool lastHalo_ = false;
};

}  // namespace vistrel::controls
