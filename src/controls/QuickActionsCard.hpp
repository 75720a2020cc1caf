#pragma once

#include "controls/ControlsCard.hpp"

class QSlider;

namespace vistrel {
class StageCommands;
class VistrelStore;
}

namespace vistrel::controls {

class ControlsButton;

// Latch and box-zoom, and the default full-screen zoom with its slider.
class QuickActionsCard final : public ControlsCard {
    Q_OBJECT
public:
    static constexpr double sliderMinimum = 1.5;
    static constexpr double sliderMaximum = 6.0;
    static constexpr double sliderStep = 0.25;

    explicit QuickActionsCard(StageCommands& commands, QWidget* parent = nullptr);
    void refresh() override;

    // The zoom a slider position stands for, and the position showing a zoom
    // (the nearest step, kept within the range).
    static double zoomAtPosition(int position);
    static int positionOfZoom(double zoom);

private:
    StageCommands* commands_ = nullptr;
    VistrelStore* store_ = nullptr;
    ControlsButton* latch_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QSlider* slider_ = nullptr;
};

}  // namespace vistrel::controls
