#include "controls/KeyboardFollowingCard.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsStyleSheets.hpp"
#include "controls/ControlsText.hpp"
#include "controls/ModePicker.hpp"
#include "controls/SettingToggle.hpp"
#include "model/SettingsTable.hpp"
#include "model/TrackingMode.hpp"
#include "model/VistrelStore.hpp"

namespace vistrel::controls {

namespace {

constexpr SettingToggle::Row kToggles[] = {
    {"Follow Keyboard Focus", "focusTrackingEnabled"},
    {"Follow Text Caret", "caretTrackingEnabled"},
};

constexpr const char* kTrackingModeTitle = "Tracking Mode";

QString restDelayText(double seconds) {
    const long milliseconds = std::isfinite(seconds) ? std::lround(seconds * 1000.0) : 0;
    return QStringLiteral("Pointer rest before following: %1 ms").arg(milliseconds);
}

}  // namespace

KeyboardFollowingCard::KeyboardFollowingCard(VistrelStore& store, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent), store_(&store) {
    setObjectName(QStringLiteral("keyboardFollowingCard"));
    setAccessibleName(QStringLiteral("Follow the Keyboard"));
    QLabel* title = addTitle(QStringLiteral("Follow the Keyboard"));
    title->setObjectName(QStringLiteral("keyboardFollowingTitle"));
    title->setAccessibleName(title->text());

    // Said first, so that switches which do nothing yet are explained before they are read.
    idle_ = ControlsText::label(QStringLiteral("Following is idle: the accessibility bus is off. "
                                               "Turn it on under Linux Permissions below."),
                                11, QFont::Normal, ControlsPalette::orange(), this);
    idle_->setObjectName(QStringLiteral("keyboardFollowingIdle"));
    idle_->setAccessibleName(idle_->text());
    idle_->setWordWrap(true);
    rows()->addWidget(idle_);

    for (const SettingToggle::Row& row : kToggles) {
        auto* toggle = new SettingToggle(QString::fromUtf8(row.text), row.property, store, this);
        toggle->setAccessibleName(QString::fromUtf8(row.text));
        toggles_.push_back(toggle);
        rows()->addWidget(toggle);
    }

    const QString modeTitle = QString::fromUtf8(kTrackingModeTitle);
    trackingMode_ = new ModePicker(modeTitle, "trackingMode", ModePicker::choicesOf<TrackingMode>(),
                                   ModePicker::Presentation::popUp, store, this);
    trackingMode_->setAccessibleName(modeTitle);
    trackingMode_->popUp()->setObjectName(QStringLiteral("trackingModePopUp"));
    trackingMode_->popUp()->setAccessibleName(modeTitle);
    rows()->addWidget(trackingMode_);

    addRestDelayRow();
    refresh();
}

void KeyboardFollowingCard::addRestDelayRow() {
    restDelayLabel_ = ControlsText::label({}, 12.5, QFont::DemiBold, ControlsPalette::title(), this);
    restDelayLabel_->setObjectName(QStringLiteral("trackingRestDelayLabel"));
    rows()->addWidget(restDelayLabel_);
    restDelay_ = new QSlider(Qt::Horizontal, this);
    restDelay_->setObjectName(QStringLiteral("trackingRestDelaySlider"));
    // A screen reader reads the slider's value as a bare number; the name says its unit.
    restDelay_->setAccessibleName(QStringLiteral("Pointer rest before following, in milliseconds"));
    restDelay_->setStyleSheet(ControlsStyleSheets::slider());
    restDelay_->setRange(restDelayMinimumMs, restDelayMaximumMs);
    restDelay_->setSingleStep(restDelayStepMs);
    restDelay_->setPageStep(restDelayStepMs * 5);
    connect(restDelay_, &QSlider::valueChanged, this, &KeyboardFollowingCard::writeRestDelay);
    rows()->addWidget(restDelay_);
}

void KeyboardFollowingCard::writeRestDelay(int milliseconds) {
    // Through the table's row, so that the range the socket and the stored
    // preferences obey is the one this slider obeys as well.
    if (const SettingRow* row = findSetting("trackingRestDelay")) {
        row->set(*store_, PreferenceValue{double(milliseconds) / 1000.0});
    }
}

void KeyboardFollowingCard::showRestDelay() {
    const double seconds = store_->trackingRestDelay();
    restDelayLabel_->setText(restDelayText(seconds));
    restDelayLabel_->setAccessibleName(restDelayLabel_->text());
    // Showing a value never writes one: a stored delay is shown as it is,
    // the knob at the nearest place it can stand.
    const long milliseconds = std::isfinite(seconds) ? std::lround(seconds * 1000.0) : restDelayMinimumMs;
    const QSignalBlocker quiet(restDelay_);
    restDelay_->setValue(int(std::clamp<long>(milliseconds, restDelayMinimumMs, restDelayMaximumMs)));
}

void KeyboardFollowingCard::refresh() {
    // The focus and caret arrive over the accessibility bus; without it the
    // switches below stay set but nothing moves the view.
    idle_->setVisible(store_->accessibilityStatus().accessibilityBusOff);
    for (SettingToggle* toggle : toggles_) toggle->refresh();
    trackingMode_->refresh();
    showRestDelay();
}

}  // namespace vistrel::controls
