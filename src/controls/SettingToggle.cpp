/*
 * Ties a check box to one bool row of the settings table. The row is looked up once at
 * construction; toggles are written through it to the store, and refresh() copies the store's
 * value back into the box.
 */
#include "controls/SettingToggle.hpp"

#include <QSignalBlocker>

#include "controls/ControlsText.hpp"
#include "model/SettingsTable.hpp"

namespace vistrel::controls {

SettingToggle::SettingToggle(const QString& text, std::string_view property, VistrelStore& store, QWidget* parent)
    : ControlsCheckBox(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent),
      store_(&store),
      row_(findSetting(property)) {
    setObjectName(ControlsText::qs(property));
    // The text doubles its ampersands for the mnemonic; the name reads as written.
    setAccessibleName(text);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (row_) row_->set(*store_, PreferenceValue{on});
    });
    refresh();
}

void SettingToggle::refresh() {
    if (!row_) return;
    const PreferenceValue value = row_->get(*store_);
    const bool* on = std::get_if<bool>(&value);
    if (!on || *on == isChecked()) return;
    // Unblocked, setChecked() would emit toggled and write the value just read back to the store.
    const QSignalBlocker quiet(this);
    setChecked(*on);
}

}  // namespace vistrel::controls
