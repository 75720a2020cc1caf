#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/SpeechEngine.hpp"

namespace vistrel {

// Speech through the desktop's Speech Dispatcher, the server a screen reader
// speaks through too, so the user's own voice, rate, pitch and punctuation
// settings apply and the server keeps the two programs from talking over
// each other.
//
// Every utterance goes at the "text" priority: the server holds it back
// while a screen reader's "message" is spoken or waiting (nothing of the
// screen reader's is cut off), and a screen reader's next message cuts it
// off in turn. A stop cancels only this connection's own messages.
//
// The connection is one socket to a local server; every command waits for
// the server's short reply on the calling thread, at most replyTimeoutSeconds.
// Once a command fails (the server ended, or does not answer) the engine is
// disconnected for good and stays silent; its owner speaks some other way.
// Main thread only.
class SpeechDispatcherSpeechEngine final : public SpeechEngine {
public:
    static constexpr const char* clientName = "vistrel";
    static constexpr double replyTimeoutSeconds = 2.0;

    // Connects to the user's server, starting it when it is not running and
    // the user's settings allow starting it on demand. Absent, with the
    // server's or the library's reason in `whyNot`, when none answers.
    static std::unique_ptr<SpeechDispatcherSpeechEngine> connect(std::string& whyNot);
    ~SpeechDispatcherSpeechEngine() override;
    SpeechDispatcherSpeechEngine(const SpeechDispatcherSpeechEngine&) = delete;
    SpeechDispatcherSpeechEngine& operator=(const SpeechDispatcherSpeechEngine&) = delete;

    void stopImmediately() override;
    // The user's voice, pitch and punctuation always stay. Their rate stays
    // unless it is the server's neutral 0 (nothing chosen), where `rate`
    // applies; their language stays when it is a variant of `language`.
    void speak(const std::string& text, float rate, const std::string& language) override;
    std::string outputName() const override { return "Speech Dispatcher"; }

    // False once a command has failed.
    bool isConnected() const { return connection_ != nullptr; }
    // Why the connection was given up, once it was.
    const std::string& lossReason() const { return lossReason_; }

    // The server's rate (-100...100, 0 the voice's normal speed) for an
    // utterance rate (0...1, 0.5 the normal speed): linear, 0.52 gives 4.
    static int serverRate(float rate);
    // Whether the user's language already speaks the language asked for:
    // the same primary tag, in any case, "-" or "_" ("en-GB" for "en-US").
    static bool sameLanguage(const std::string& userLanguage, const std::string& wanted);

private:
    // The library's connection, closed when this goes.
    struct Connection;

    explicit SpeechDispatcherSpeechEngine(std::unique_ptr<Connection> connection);
    void readUserSettings();
    void disconnect(const std::string& why);

    std::unique_ptr<Connection> connection_;
    std::string lossReason_;
    // The user's settings as the server gave them when the connection opened.
    int userRate_ = 0;
    std::string userLanguage_;
    // What this connection has set over them, so each is sent only on a change.
    std::optional<int> rateSet_;
    std::optional<std::string> languageSet_;
};

}  // namespace vistrel
