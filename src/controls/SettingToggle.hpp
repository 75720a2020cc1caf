#pragma once

#include <string_view>

#include "controls/ControlsCheckBox.hpp"

namespace vistrel {
class VistrelStore;
struct SettingRow;
}  // namespace vistrel

namespace vistrel::controls {

// A switch bound to one boolean setting of the settings table: it shows the
// store's value and writes the user's choice through the store's setter.
class SettingToggle final : public ControlsCheckBox {
    Q_OBJECT
public:
    // One switch of a card's table of switches: its text and its setting.
    struct Row {
        const char* text;
        std::string_view property;
    };

    // `property` names a row of the settings table holding a bool.
    SettingToggle(const QString& text, std::string_view property, VistrelStore& store, QWidget* parent = nullptr);

    void refresh();

private:
    VistrelStore* store_ = nullptr;
    const SettingRow* row_ = nullptr;
};

}  // namespace vistrel::controls
