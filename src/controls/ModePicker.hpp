#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "model/ModeTable.hpp"

class QButtonGroup;
class QComboBox;

namespace vistrel {
class VistrelStore;
struct SettingRow;
}  // namespace vistrel

namespace vistrel::controls {

// A titled choice of one mode setting, bound through the settings table: a
// pop-up menu or a row of segments, one entry per case in declaration order.
class ModePicker final : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { popUp, segmented };
    struct Choice {
        std::string raw;
        std::string label;
    };

    template <class Mode>
    static std::vector<Choice> choicesOf() {
        std::vector<Choice> choices;
        for (const auto& row : ModeTraits<Mode>::rows) choices.push_back({std::string(row.raw), std::string(row.label)});
        return choices;
    }

    ModePicker(const QString& title, std::string_view property, std::vector<Choice> choices,
               Presentation presentation, VistrelStore& store, QWidget* parent = nullptr);

    void refresh();
    // The raw value shown as selected, for tests.
    std::string selectedRaw() const;
    QComboBox* popUp() const { return popUp_; }
    QButtonGroup* segments() const { return segments_; }

private:
    void choose(int index);
    int storedIndex() const;

    VistrelStore* store_ = nullptr;
    const SettingRow* row_ = nullptr;
    std::vector<Choice> choices_;
    QComboBox* popUp_ = nullptr;
    QButtonGroup* segments_ = nullptr;
};

}  // namespace vistrel::controls
