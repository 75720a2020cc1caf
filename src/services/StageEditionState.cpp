/*
 * Decides the edition by trying sources in order: the primary file, the secondary file, the
 * boolean preference, the named preference, then the default. The load without arguments collects
 * the sources from the platform, and the other one walks through them, so the order of precedence
 * lives in a single place. File text is parsed without exceptions, and unusable text moves the
 * search on to the next source.
 */
#include "services/StageEditionState.hpp"

#include <nlohmann/json.hpp>

#include "platform/Platform.hpp"
#include "platform/PreferencesStore.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/TextFiles.hpp"

namespace vistrel {

namespace {

using Json = nlohmann::json;

std::string lowercasedAscii(std::string_view text) {
    // ASCII lowering is enough: no other character lowercases to one of the
    // ASCII letters of "educational" or "classroom", so the match is the same
    // as with full Unicode case mapping.
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// A missing member and one that is not a string both give an empty string, so a numeric "edition"
// means not educational rather than an unusable file.
std::string stringMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

StageEditionState classroomFromPreferences() {
    StageEditionState state;
    state.isEducational = true;
    // Preferences carry no institution, so this fixed name stands in. A file that omits it leaves
    // the institution empty instead.
    state.institution = std::string(StageEditionState::defaultInstitution);
    return state;
}

}  // namespace

bool StageEditionState::namesEducationalEdition(std::string_view edition) {
    const std::string lowered = lowercasedAscii(edition);
    return lowered == "educational" || lowered == "classroom";
}

std::optional<StageEditionState> StageEditionState::fromFileText(std::string_view text) {
    const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // Valid JSON of another kind, such as "[]", is refused just like malformed text.
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    StageEditionState state;
    state.isEducational = namesEducationalEdition(stringMember(document, "edition"));
    state.institution = stringMember(document, "institution");
    const auto simulate = document.find("simulateOutOfDate");
    // The type test must come before get<bool>, which throws on other types. Only a JSON true
    // turns the switch on; 1 or "true" leaves it off.
    state.simulateOutOfDate = simulate != document.end() && simulate->is_boolean() && simulate->get<bool>();
    return state;
}

StageEditionState StageEditionState::load(const Sources& sources) {
    if (sources.homeDirectory && sources.files) {
        for (const std::string_view relative : {primaryFile, secondaryFile}) {
            const auto text = sources.files->read(*sources.homeDirectory / relative);
            if (!text) continue;
            // Any JSON object ends the search, even "{}", which yields the default edition and
            // keeps the secondary file and the preferences from being consulted.
            if (auto state = fromFileText(*text)) return *state;
        }
    }
    if (!sources.preferences) return {};
    // The lab switch is deliberately not settable through the preferences.
    if (sources.preferences->boolValue(educationalPreferenceKey)) return classroomFromPreferences();
    // A false or unset boolean does not settle the matter; the named edition can still mark a
    // classroom.
    const auto edition = sources.preferences->stringValue(editionPreferenceKey);
    if (edition && namesEducationalEdition(*edition)) return classroomFromPreferences();
    return {};
}

StageEditionState StageEditionState::load() {
    const Platform& platform = Platform::current();
    Sources sources;
    // Without system information the home directory stays absent, and load then skips both files
    // and goes straight to the preferences.
    if (platform.systemInfo) sources.homeDirectory = platform.systemInfo->homeDirectory();
    sources.files = platform.textFiles;
    sources.preferences = platform.preferences;
    return load(sources);
}

}  // namespace vistrel
