/*
 * Builds a card with one row for screen recording and one for accessibility, and redraws both from
 * the store. The constructor creates the rows through addRow, ties each button to its own request
 * on the stage commands and ends with a first refresh. A click only sends the request: the row
 * keeps its look until refresh runs again and reads the state anew.
 */
#include "controls/PermissionsCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsButton.hpp"
#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "model/PermissionStatus.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/qt/QtSymbols.hpp"

namespace vistrel::controls {

PermissionsCard::PermissionsCard(StageCommands& commands, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 8, parent), commands_(&commands), store_(&commands.store()) {
    setObjectName(QStringLiteral("permissionsCard"));
    addTitle(QStringLiteral("Linux Permissions"), 13);
    screenRecording_ =
        addRow(QStringLiteral("Screen Recording (OpenGL Zoom & OCR)"), QStringLiteral("screenRecording"));
    connect(screenRecording_.grant, &QPushButton::clicked, this, [this] { commands_->requestScreenRecording(); });
    accessibility_ = addRow(QStringLiteral("Accessibility (Knob Click-Through & Scroll Zoom)"),
                            QStringLiteral("accessibility"));
    connect(accessibility_.grant, &QPushButton::clicked, this, [this] { commands_->requestAccessibility(); });
    refresh();
}

// The widgets are children of the card, so the returned row holds plain pointers that need no
// deleting. The name is a prefix for the object names: "accessibility" gives "accessibilityGrant".
// The button comes back unconnected; the caller ties it to a command.
PermissionsCard::PermissionRow PermissionsCard::addRow(const QString& text, const QString& name) {
    PermissionRow row;
    auto* line = new QHBoxLayout;
    row.symbol = new QLabel(this);
    row.symbol->setObjectName(name + QStringLiteral("Symbol"));
    line->addWidget(row.symbol);
    line->addWidget(ControlsText::label(text, 12, QFont::Normal, ControlsPalette::title(), this));
    line->addStretch(1);
    row.grant = new ControlsButton(QStringLiteral("Grant"), ControlsButton::Style::bordered,
                                   QColor::fromRgbF(0.04f, 0.52f, 1.0f), this);
    row.grant->setObjectName(name + QStringLiteral("Grant"));
    line->addWidget(row.grant);
    rows()->addLayout(line);
    row.missing = ControlsText::label(QString(), 11, QFont::Normal, ControlsPalette::orange(), this);
    row.missing->setObjectName(name + QStringLiteral("Missing"));
    row.missing->setWordWrap(true);
    rows()->addWidget(row.missing);
    return row;
}

// Redraws one row from the values passed in and reads no other state. A row that is off with the
// reason "no bus" reads "Off: no bus"; with an empty reason it shows no second line.
void PermissionsCard::showRow(PermissionRow& row, bool granted, const PermissionStatus& status) {
    using qt::QtSymbols;
    row.symbol->setPixmap(granted ? QtSymbols::pixmap(QtSymbols::Symbol::checkmarkCircle, 16, ControlsPalette::green())
                                  : QtSymbols::pixmap(QtSymbols::Symbol::warningTriangle, 16,
                                                      ControlsPalette::orange()));
    row.symbol->setProperty("granted", granted);
    row.grant->setVisible(!granted);
    // Only the accessibility bus can be switched on from here; for a missing
    // extension the button leads to the help.
    row.grant->setText(status.canBeGranted || granted ? QStringLiteral("Grant") : QStringLiteral("Help"));
    // While the permission is granted, any text left in the status is ignored.
    const std::string why = granted ? std::string() : status.missing;
    row.missing->setText(why.empty() ? QString() : QStringLiteral("Off: ") + QString::fromStdString(why));
    // A hidden label takes no room in the layout, so a row without a reason leaves no blank line.
    row.missing->setVisible(!why.empty());
}

void PermissionsCard::refresh() {
    showRow(screenRecording_, store_->hasScreenRecording(), store_->screenRecordingStatus());
    showRow(accessibility_, store_->hasAccessibility(), store_->accessibilityStatus());
}

}  // namespace vistrel::controls
