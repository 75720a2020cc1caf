#pragma once

#include "orchestration/StageCues.hpp"

namespace vistrel {

// The cues through the application's toast panel and its screen reader's voice.
class HudAndSpeechCues final : public StageCues {
public:
    void toast(const std::string& text, RGBAColor accent, double seconds, bool force) override;
    void speak(const std::string& text, float rate) override;
};

}  // namespace vistrel
