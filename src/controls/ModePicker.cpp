/*
 * Binds one mode setting to either a pop-up menu or an exclusive row of segments. The setting's
 * table row is looked up once by name, and an entry's index in the choices links widget and stored
 * value: choose() turns a clicked index into a raw string and writes it, while storedIndex() turns
 * the stored string back into an index for refresh(). Exactly one of the two widgets is created,
 * so the other pointer stays null.
 */
#include "controls/ModePicker.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsStyleSheets.hpp"
#include "controls/ControlsText.hpp"
#include "model/SettingsTable.hpp"

namespace vistrel::controls {

ModePicker::ModePicker(const QString& title, std::string_view property, std::vector<Choice> choices,
                       Presentation presentation, VistrelStore& store, QWidget* parent)
    : QWidget(parent), store_(&store), row_(findSetting(property)), choices_(std::move(choices)) {
    setObjectName(ControlsText::qs(property));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* heading = ControlsText::label(title, 13, QFont::Normal, ControlsPalette::title(), this);
    row->addWidget(heading);

    if (presentation == Presentation::popUp) {
        popUp_ = new QComboBox(this);
        // The width follows the minimum length set below, not the longest label, so one long
        // choice cannot widen the whole card.
        popUp_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        popUp_->setMinimumContentsLength(12);
        // A screen reader names a pop-up menu by its choice; the description
        // says what is being chosen.
        popUp_->setAccessibleDescription(title);
        popUp_->setStyleSheet(ControlsStyleSheets::popUp());
        heading->setBuddy(popUp_);
        for (const Choice& choice : choices_) popUp_->addItem(QString::fromStdString(choice.label));
        row->addWidget(popUp_, 1);
        // QComboBox emits activated only for a choice by the user, so setting the index in
        // refresh() never leads back into choose().
        connect(popUp_, &QComboBox::activated, this, &ModePicker::choose);
    } else {
        segments_ = new QButtonGroup(this);
        segments_->setExclusive(true);
        auto* strip = new QHBoxLayout;
        strip->setSpacing(0);
        for (std::size_t i = 0; i < choices_.size(); ++i) {
            // A button takes a single ampersand as a shortcut mark and hides it; doubled, it is
            // drawn as one, so "A & B" is passed as "A && B".
            auto* segment = new QPushButton(
                QString::fromStdString(choices_[i].label).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
            segment->setCheckable(true);
            segment->setAutoDefault(true);
            segment->setFont(ControlsText::font(11.5, QFont::Medium));
            // The segment says which choice it is; its description says of what.
            segment->setAccessibleDescription(title);
            segment->setStyleSheet(ControlsStyleSheets::segment());
            // The id is the index into the choices, which is what choose() receives and refresh()
            // looks up.
            segments_->addButton(segment, int(i));
            strip->addWidget(segment, 1);
        }
        row->addLayout(strip, 1);
        connect(segments_, &QButtonGroup::idClicked, this, &ModePicker::choose);
    }
    refresh();
}

void ModePicker::choose(int index) {
    if (!row_ || index < 0 || std::size_t(index) >= choices_.size()) return;
    row_->set(*store_, PreferenceValue{choices_[std::size_t(index)].raw});
}

// Gives -1 if the setting is unknown, does not hold a string, or holds one that matches no choice.
int ModePicker::storedIndex() const {
    if (!row_) return -1;
    const PreferenceValue value = row_->get(*store_);
    const auto* raw = std::get_if<std::string>(&value);
    if (!raw) return -1;
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        if (choices_[i].raw == *raw) return int(i);
    }
    return -1;
}

void ModePicker::refresh() {
    const int index = storedIndex();
    if (popUp_) {
        const QSignalBlocker quiet(popUp_);
        // An index of -1 clears the menu, so an unmatched value shows no choice at all.
        popUp_->setCurrentIndex(index);
    }
    // An exclusive group cannot simply be cleared, so for an unmatched value the segments keep
    // whatever they showed before.
    if (segments_ && index >= 0) {
        const QSignalBlocker quiet(segments_);
        segments_->button(index)->setChecked(true);
    }
}

// Reads the widget, not the store; the result is empty when nothing is selected.
std::string ModePicker::selectedRaw() const {
    int index = -1;
    if (popUp_) index = popUp_->currentIndex();
    if (segments_) index = segments_->checkedId();
    return index >= 0 && std::size_t(index) < choices_.size() ? choices_[std::size_t(index)].raw : std::string();
}

}  // namespace vistrel::controls
