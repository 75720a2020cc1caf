#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class VistrelStore;
}

namespace vistrel::controls {

class ModePicker;

// The zoom engine with its one-line summary, the vision filter and the
// stage's scaling.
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
    ModePicker* scaling_ = nullptr;
};

}  // namespace vistrel::controls
