/*
 * Builds a settings card with one pop-up picker for the pan mode and one toggle for each entry of
 * kToggles, handing the same VistrelStore to all of them. The constructor creates the controls
 * once, and refresh() only passes the call on to them.
 */
#include "controls/StageChromeCard.hpp"

#include <QBoxLayout>

#include "controls/ModePicker.hpp"
#include "controls/SettingToggle.hpp"
#include "model/ZoomPanMode.hpp"

namespace vistrel::controls {

namespace {

// Pairs a label with a store property name; the constructor loops over this table, so a new entry
// needs no other code here.
constexpr SettingToggle::Row kToggles[] = {
    {"Show Screen-Edge Border & Top-Right Vistrel Pill", "showStageChrome"},
    {"Show Floating Toast Notifications", "showToastNotifications"},
};

}  // namespace

StageChromeCard::StageChromeCard(VistrelStore& store, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent) {
    setObjectName(QStringLiteral("stageOverlayAndPanCard"));
    addTitle(QStringLiteral("Pan & Stage Chrome"));
    panMode_ = new ModePicker(QStringLiteral("Pan Mode"), "panMode", ModePicker::choicesOf<ZoomPanMode>(),
                              ModePicker::Presentation::popUp, store, this);
    rows()->addWidget(panMode_);
    for (const SettingToggle::Row& row : kToggles) {
        toggles_.push_back(new SettingToggle(QString::fromUtf8(row.text), row.property, store, this));
        rows()->addWidget(toggles_.back());
    }
}

void StageChromeCard::refresh() {
    panMode_->refresh();
    for (SettingToggle* toggle : toggles_) toggle->refresh();
}

}  // namespace vistrel::controls
