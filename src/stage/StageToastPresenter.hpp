#pragma once

#include <string>

namespace vistrel {

// The accent colours toasts use.
enum class ToastAccent {
    zoomFeedback,  // calibrated RGB (0.2, 0.9, 0.72)
    systemYellow,  // filters and speech
    systemOrange,  // permissions the user must grant
};

// Whether a toast shows even when the user switched toasts off.
enum class ToastForce { respectSetting, always };

// Where the stage sends a toast. The toast panel realises it; main thread only.
class StageToastPresenter {
public:
    virtual ~StageToastPresenter() = default;

    virtual void show(const std::string& text, ToastAccent accent, double duration, ToastForce force) = 0;
};

}  // namespace vistrel
