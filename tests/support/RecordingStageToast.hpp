/*
 * Collects toast requests as comparable values, after checking with the shared contract log that
 * they arrive on the main thread.
 */
#pragma once

#include <string>
#include <vector>

#include "ContractLog.hpp"
#include "stage/StageToastPresenter.hpp"

namespace vistrel::testing {

// Keeps every toast the stage asks for. Main thread only.
class RecordingStageToast final : public StageToastPresenter {
public:
    struct Shown {
        std::string text;
        ToastAccent accent = ToastAccent::zoomFeedback;
        double duration = 0.0;
        ToastForce force = ToastForce::respectSetting;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    // Both arguments are kept as references, so the queue and the log must outlive this object.
    RecordingStageToast(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    void show(const std::string& text, ToastAccent accent, double duration, ToastForce force) override {
        // The thread check comes before the list is touched, since shown_ has no lock.
        log_.requireMainThread(mainQueue_, "StageToastPresenter::show");
        shown_.push_back({text, accent, duration, force});
    }
    const std::vector<Shown>& shown() const { return shown_; }

private:
    const MainQueue& mainQueue_;
    ContractLog& log_;
    std::vector<Shown> shown_;
};

}  // namespace vistrel::testing
