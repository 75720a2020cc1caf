#pragma once

#include "stage/StageToastPresenter.hpp"

namespace vistrel {

// The stage's toasts shown by the application's one toast panel.
class HudStageToast final : public StageToastPresenter {
public:
    void show(const std::string& text, ToastAccent accent, double duration, ToastForce force) override;
};

}  // namespace vistrel
