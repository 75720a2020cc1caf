#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WillChangeSignal.hpp"
#include "services/StageEditionState.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

// The product-services coordinator: the product's hand-overs to the operating
// system (the privacy settings link, the mail draft, the clipboard), and the
// home of the edition, the update check and the diagnostics report. One
// process-wide instance, created on first use, used on the main thread. It
// reaches the desktop through the installed platform record at each call.
//
// Every assignment of an observable property first tells the subscribers
// that the coordinator is about to change, then stores the value.
class ProductServices {
public:
    struct Options {
        // The versions feed address. A build setting; tests point it at a
        // local server.
        std::string versionsURL;
    };
    using Subscriber = WillChangeSignal::Subscriber;

    static constexpr std::string_view checkingText = "Checking for updates...";
    static constexpr std::string_view unavailableText = "Offline or manifest unavailable";
    static constexpr std::string_view upToDateText = "Up to date (" VISTREL_VERSION ")";
    static constexpr std::string_view updateAvailablePrefix = "Update available: ";
    static constexpr std::string_view reportStatusText =
        "Diagnostic report copied to clipboard and opened email draft.";
    static constexpr std::string_view simulatedNotes = "Simulated update available for lab testing.";

    // Sets the initial values, then refreshes the edition.
    ProductServices();
    explicit ProductServices(Options options);
    ~ProductServices();
    ProductServices(const ProductServices&) = delete;
    ProductServices& operator=(const ProductServices&) = delete;

    static ProductServices& shared();
    // Drops the process-wide instance so the next shared() builds a fresh one.
    // Tests only: nothing else may hold a reference across the call. A check
    // still in flight then finishes without touching anything.
    static void resetSharedForTesting();

    // ---- change signal ----
    int subscribe(Subscriber subscriber);
    void unsubscribe(int token);

    // ---- observable state ----
    const StageEditionState& edition() const { return edition_; }
    const std::optional<std::string>& latestVersion() const { return latestVersion_; }
    bool updateAvailable() const { return updateAvailable_; }
    const std::string& updateNotes() const { return updateNotes_; }
    const std::string& checkStatus() const { return checkStatus_; }
    const std::string& versionsURL() const { return options_.versionsURL; }

    // ---- update check ----
    // Shows the checking status at once, fetches the versions feed and
    // reports the outcome in the properties above, on the main queue. Two
    // checks close together run independently; the last to finish wins.
    void checkForUpdates();
    // Whether `candidate` is a later dotted version than `reference`.
    static bool isVersion(std::string_view candidate, std::string_view newerThan);

    // ---- edition ----
    // Reloads the edition; its lab switch, when on, makes an update appear
    // available (an earlier simulation is never undone here).
    void refreshLocalState();

    // ---- diagnostics report ----
    // Opens a mail draft to the support address with the report as its body,
    // puts the same report on the clipboard and says so in checkStatus.
    void submitBugReport(std::string_view extraContext);

    // ---- help ----
    // The README's troubleshooting section as a file address: the installed
    // copy, or the source tree's when Vistrel runs from its build folder.
    // Absent when neither file is there.
    static std::optional<std::string> troubleshootingAddress();

    // Hands that address to the desktop's opener: where a missing X extension
    // (which nothing here can grant) is explained. Without the file or an
    // opener nothing happens; whether anything opens is not observed.
    void openTroubleshooting();

private:
    void applyFeedBody(const std::optional<std::string>& body);

    void notifyWillChange();
    void setEdition(StageEditionState value);
    void setLatestVersion(std::optional<std::string> value);
    void setUpdateAvailable(bool value);
    void setUpdateNotes(std::string value);
    void setCheckStatus(std::string value);

    Options options_;
    StageEditionState edition_{};
    std::optional<std::string> latestVersion_;
    bool updateAvailable_ = false;
    std::string updateNotes_;
    std::string checkStatus_;

    WillChangeSignal willChange_;
    // Work that finishes later (a fetch) holds this weakly and does nothing
    // once the coordinator is gone.
    LifetimeToken lifetime_;
};

}  // namespace vistrel
