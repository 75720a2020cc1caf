#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class PreferencesStore;
class TextFiles;

// Whether this installation is a classroom edition, and for which
// institution. It changes only what the controls window shows. The same
// file carries a lab switch that makes the update display believe an update
// is out.
struct StageEditionState {
    bool isEducational = false;
    std::string institution;
    bool simulateOutOfDate = false;

    friend bool operator==(const StageEditionState&, const StageEditionState&) = default;

    // The edition files under the home directory, in order of precedence.
    static constexpr std::string_view primaryFile = ".config/dorvel/edition.json";
    static constexpr std::string_view secondaryFile = ".config/ostrand/edition.json";
    // The two preferences consulted when neither file holds a JSON object.
    static constexpr std::string_view educationalPreferenceKey = "StageEducationalEdition";
    static constexpr std::string_view editionPreferenceKey = "com.ostrand.dorvel.edition";
    static constexpr std::string_view defaultInstitution = "Classroom Educational Edition";

    // Where the edition is read from. Missing parts are skipped.
    struct Sources {
        std::optional<std::filesystem::path> homeDirectory;
        const TextFiles* files = nullptr;
        const PreferencesStore* preferences = nullptr;
    };

    // The edition from the installed platform's home directory, files and
    // preferences. Main thread.
    static StageEditionState load();
    // The first edition file that holds a JSON object decides everything;
    // otherwise the preferences do; otherwise the default.
    static StageEditionState load(const Sources& sources);

    // The edition an edition file's bytes describe, or absent when they are
    // not a JSON object. Members of the wrong type count as absent. Pure and
    // total: any bytes may be passed.
    static std::optional<StageEditionState> fromFileText(std::string_view text);
    // Whether an edition name marks a classroom edition: "educational" or
    // "classroom" after lowercasing, nothing else (no trimming).
    static bool namesEducationalEdition(std::string_view edition);
};

}  // namespace vistrel
