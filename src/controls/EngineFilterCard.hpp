#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class VistrelStore;
}

namespace vistrel::controls {

class ModePicker;

// The zoom engine with its one-line summary, and the vision filter.
class EngineFilterCard final : public ControlsCard {
    Q_OBJECT
public:
    explicit EngineFilterCard(VistrelStore& store, QWidget* parent = nullptr);
    void refresh() override;

private:
    VistrelStore* store_ = nullptr;
    ModePicker* engine_ = nullptr;
    QLabel* summary_ = nullptr;
    ModePicker* filter_ = nullptr;
};

}  // namespace vistrel::controls
