#pragma once

#include <memory>

#include "geometry/Rect.hpp"
#include "platform/StagePanel.hpp"

namespace vistrel {

// Creates the stage's panels. Main thread only.
class StagePanelFactory {
public:
    virtual ~StagePanelFactory() = default;

    // A new panel of the kind over the bottom-left frame, ordered out.
    virtual std::unique_ptr<StagePanel> makePanel(StagePanelKind kind, const Rect& bottomLeftFrame) = 0;
};

}  // namespace vistrel
