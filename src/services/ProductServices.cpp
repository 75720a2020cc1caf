/*
 * Holds the edition and update state shown to subscribers and carries out the update check, bug
 * report and help actions. State changes go through the private setters, which notify before they
 * store. An update check passes from checkForUpdates through the fetcher's callback to
 * applyFeedBody, which turns the body into property changes. Platform services are looked up at
 * the time of use, and a missing one skips its step or takes a fallback.
 */
#include "services/ProductServices.hpp"

#include "platform/Clipboard.hpp"
#include "platform/HttpsFetcher.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/TextFiles.hpp"
#include "platform/UrlOpener.hpp"
#include "services/AddressSyntax.hpp"
#include "services/DiagnosticsReport.hpp"
#include "services/StageProductMeta.hpp"
#include "services/StageVersionsFeed.hpp"
#include "services/VersionNumbers.hpp"

namespace vistrel {

namespace {
std::unique_ptr<ProductServices>& sharedSlot() {
    static std::unique_ptr<ProductServices> instance;
    return instance;
}
}  // namespace

ProductServices::ProductServices() : ProductServices(Options{std::string(StageProductMeta::versionsURL)}) {}

// The refresh notifies through willChange_, so it runs in the body, after all members have been
// constructed.
ProductServices::ProductServices(Options options) : options_(std::move(options)) { refreshLocalState(); }

ProductServices::~ProductServices() = default;

ProductServices& ProductServices::shared() {
    auto& slot = sharedSlot();
    // Construction loads the edition through the platform record, so what that record holds at the
    // first call decides the initial edition.
    if (!slot) slot = std::make_unique<ProductServices>();
    return *slot;
}

void ProductServices::resetSharedForTesting() { sharedSlot().reset(); }

// ---- change signal ----

int ProductServices::subscribe(Subscriber subscriber) { return willChange_.subscribe(std::move(subscriber)); }

void ProductServices::unsubscribe(int token) { willChange_.unsubscribe(token); }

// Subscribers run while the old value is still in place, and the setters notify even when the new
// value is equal. Several setters in a row are separate changes: during the second notification of
// a successful check, latestVersion is already new while updateAvailable is still the earlier one.
void ProductServices::notifyWillChange() { willChange_.notify(); }

void ProductServices::setEdition(StageEditionState value) {
    notifyWillChange();
    edition_ = std::move(value);
}

void ProductServices::setLatestVersion(std::optional<std::string> value) {
    notifyWillChange();
    latestVersion_ = std::move(value);
}

void ProductServices::setUpdateAvailable(bool value) {
    notifyWillChange();
    updateAvailable_ = value;
}

void ProductServices::setUpdateNotes(std::string value) {
    notifyWillChange();
    updateNotes_ = std::move(value);
}

void ProductServices::setCheckStatus(std::string value) {
    notifyWillChange();
    checkStatus_ = std::move(value);
}

// ---- update check ----

bool ProductServices::isVersion(std::string_view candidate, std::string_view newerThan) {
    return VersionNumbers::isNewer(candidate, newerThan);
}

namespace {
// The body of a fetch that never happened. A named object rather than a
// temporary made from nullopt: optimised GCC 12 builds warn, wrongly, that
// such a temporary's string may be used uninitialised.
const std::optional<std::string>& noFeedBody() {
    static const std::optional<std::string> none;
    return none;
}
}  // namespace

void ProductServices::checkForUpdates() {
    setCheckStatus(std::string(checkingText));
    const Platform& platform = Platform::current();
    // The callback can outlive this object, so it carries a watch on the lifetime token and tests
    // that before it uses the captured pointer.
    const LifetimeToken::Watch alive = lifetime_.watch();
    auto finish = [this, alive](const std::optional<std::string>& body) {
        if (alive.expired()) return;
        applyFeedBody(body);
    };
    if (platform.httpsFetcher) {
        platform.httpsFetcher->get(options_.versionsURL, std::move(finish));
    } else if (platform.mainQueue) {
        // No network client at all: the same outcome as an unreachable host,
        // delivered the same way.
        platform.mainQueue->async([finish] { finish(noFeedBody()); });
    } else {
        // With neither a fetcher nor a queue the callback runs at once, so the checking text has
        // already been replaced when checkForUpdates returns.
        finish(noFeedBody());
    }
}

void ProductServices::applyFeedBody(const std::optional<std::string>& body) {
    // The HTTP status is not looked at: an error page simply fails to decode.
    const auto feed = body ? StageVersionsFeed::decode(*body) : std::nullopt;
    // An absent body and an undecodable one end the same way. Only the status text changes;
    // version, notes and availability keep what an earlier check or simulation stored.
    if (!feed) {
        setCheckStatus(std::string(unavailableText));
        return;
    }
    const auto entry = feed->products.find(StageProductMeta::productId);
    // A readable feed that does not list this product counts as up to date, not as a failure.
    if (entry == feed->products.end()) {
        setCheckStatus(std::string(upToDateText));
        return;
    }
    const StageVersionsFeed::ProductEntry& latest = entry->second;
    setLatestVersion(latest.version);
    // A release without notes clears those of an earlier check.
    setUpdateNotes(latest.notes.value_or(""));
    // The lab switch overrides the comparison: with it on, a feed that lists "0.2.0" still gives
    // "Update available: 0.2.0".
    const bool available = edition_.simulateOutOfDate || isVersion(latest.version, StageProductMeta::version);
    setUpdateAvailable(available);
    setCheckStatus(available ? std::string(updateAvailablePrefix) + latest.version : std::string(upToDateText));
}

// ---- edition ----

void ProductServices::refreshLocalState() {
    // Must come first, because the switch tested next is read from the edition just stored.
    setEdition(StageEditionState::load());
    if (!edition_.simulateOutOfDate) return;
    setUpdateAvailable(true);
    // No feed has been read at this point, so the simulated update carries the running version as
    // its number. checkStatus is left alone.
    setLatestVersion(std::string(StageProductMeta::version));
    setUpdateNotes(std::string(simulatedNotes));
}

// ---- diagnostics report ----

void ProductServices::submitBugReport(std::string_view extraContext) {
    const Platform& platform = Platform::current();
    // Without system information the report keeps its OS line, with nothing after the label.
    const std::string osVersion = platform.systemInfo ? platform.systemInfo->operatingSystemVersion() : "";
    // Composed once, so the mail draft and the clipboard carry the same text.
    const std::string report = DiagnosticsReport::compose(osVersion, extraContext);

    const std::string address =
        DiagnosticsReport::mailtoAddress(StageProductMeta::supportEmail, DiagnosticsReport::subject, report);
    if (platform.urlOpener && AddressSyntax::isValidAbsoluteAddress(address)) {
        // Whether a mail application actually opens is not observed.
        (void)platform.urlOpener->open(address);
    }
    // Independent of the mail step: the report is still copied when there is no opener.
    if (platform.clipboard) platform.clipboard->setPlainText(report);
    setCheckStatus(std::string(reportStatusText));
}

// ---- help ----

std::optional<std::string> ProductServices::troubleshootingAddress() {
    const TextFiles* files = Platform::current().textFiles;
    if (!files) return std::nullopt;
    // Order matters: the first candidate that resolves is used, so an installed README hides the
    // source tree's.
    for (const char* candidate : {VISTREL_INSTALLED_README, VISTREL_SOURCE_README}) {
        if (auto path = files->resolveLinks(candidate)) {
            return "file://" + DiagnosticsReport::percentEncodePath(path->string()) + "#troubleshooting";
        }
    }
    return std::nullopt;
}

void ProductServices::openTroubleshooting() {
    const auto address = troubleshootingAddress();
    if (!address || !AddressSyntax::isValidAbsoluteAddress(*address)) return;
    if (UrlOpener* opener = Platform::current().urlOpener) {
        // The result is deliberately unused: the viewer's response is the
        // user's business, not ours.
        (void)opener->open(*address);
    }
}

}  // namespace vistrel
