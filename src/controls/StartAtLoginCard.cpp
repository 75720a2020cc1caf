/*
 * Shows and changes the desktop's login entry through LoginAutostart. A click runs change(), which
 * asks for the new state, records any error text and then calls refresh(), so the box ends on what
 * the desktop reports, not on what was clicked.
 */
#include "controls/StartAtLoginCard.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "controls/ControlsCheckBox.hpp"
#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "platform/LoginAutostart.hpp"

namespace vistrel::controls {

StartAtLoginCard::StartAtLoginCard(LoginAutostart* autostart, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent), autostart_(autostart) {
    setObjectName(QStringLiteral("startAtLoginCard"));
    addTitle(QStringLiteral("Start at Login"));
    toggle_ = new ControlsCheckBox(QStringLiteral("Start Vistrel at login"), this);
    toggle_->setObjectName(QStringLiteral("startAtLogin"));
    toggle_->setAccessibleName(toggle_->text());
    // Only a person's click changes the entry; refresh() sets the box quietly.
    connect(toggle_, &QCheckBox::clicked, this, &StartAtLoginCard::change);
    rows()->addWidget(toggle_);

    problem_ = ControlsText::label({}, 11, QFont::Normal, ControlsPalette::orange(), this);
    problem_->setObjectName(QStringLiteral("startAtLoginProblem"));
    problem_->setWordWrap(true);
    rows()->addWidget(problem_);
    // Set before refresh() runs below, because refresh() shows the label only when it holds text.
    if (autostart_ == nullptr) problem_->setText(QStringLiteral("Starting at login is not available here."));
    toggle_->setEnabled(autostart_ != nullptr);
    refresh();
}

void StartAtLoginCard::refresh() {
    // Comes before the null check so that the notice also appears on a card without autostart.
    problem_->setVisible(!problem_->text().isEmpty());
    if (autostart_ == nullptr) return;
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(autostart_->isEnabled());
}

void StartAtLoginCard::change(bool on) {
    if (autostart_ == nullptr) return;
    const Status result = autostart_->setEnabled(on);
    // Success empties the text, which makes refresh() hide the message of an earlier failure.
    problem_->setText(result ? QString()
                             : QStringLiteral("Could not change it: %1").arg(ControlsText::qs(result.error().message)));
    problem_->setAccessibleName(problem_->text());
    refresh();
}

}  // namespace vistrel::controls
