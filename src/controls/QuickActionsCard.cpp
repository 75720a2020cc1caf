/*
 * Offers the stage latch, box zoom and the default full-screen zoom. The buttons for the stage go
 * through the stage commands, while the slider and the reset button write the default zoom through
 * its row in the settings table. The slider works in whole positions, and zoomAtPosition() and
 * positionOfZoom() convert between those and zoom factors. refresh() carries values the other way,
 * from the store to the widgets, with the slider's signals blocked so that showing a zoom does not
 * store it again.
 */
#include "controls/QuickActionsCard.hpp"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "controls/ControlsButton.hpp"
#include "controls/ControlsPalette.hpp"
#include "controls/ControlsStyleSheets.hpp"
#include "controls/ControlsText.hpp"
#include "model/SettingsTable.hpp"
#include "model/TextFormat.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"

namespace vistrel::controls {

namespace {

// The number of steps between the two ends, so positions run from 0 to this value inclusive. It is
// rounded because the division may land just below a whole number, and plain truncation would then
// lose the last step.
const int kLastPosition = int(std::lround((QuickActionsCard::sliderMaximum - QuickActionsCard::sliderMinimum) /
                                          QuickActionsCard::sliderStep));

// Shared by the slider and the reset button, so both write through the same table row. Nothing is
// written if the table has no such setting.
void writeDefaultZoom(VistrelStore& store, double zoom) {
    if (const SettingRow* row = findSetting("defaultFullscreenZoom")) row->set(store, PreferenceValue{zoom});
}

}  // namespace

// A position beyond either end counts as that end, so the result stays on the slider's scale.
double QuickActionsCard::zoomAtPosition(int position) {
    return sliderMinimum + sliderStep * std::clamp(position, 0, kLastPosition);
}

// Picks the nearest position: a zoom 0.4 steps above the minimum gives 0, one 0.6 steps above
// gives 1. Converting back therefore need not return the same zoom. A value that is not finite
// cannot be rounded and is shown at the lowest position.
int QuickActionsCard::positionOfZoom(double zoom) {
    if (!std::isfinite(zoom)) return 0;
    return std::clamp(int(std::lround((zoom - sliderMinimum) / sliderStep)), 0, kLastPosition);
}

QuickActionsCard::QuickActionsCard(StageCommands& commands, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent), commands_(&commands), store_(&commands.store()) {
    setObjectName(QStringLiteral("quickActionsCard"));
    addTitle(QStringLiteral("Instant Stage"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    latch_ = new ControlsButton({}, ControlsButton::Style::prominent, ControlsPalette::latchTint(), this);
    latch_->setObjectName(QStringLiteral("latchButton"));
    // White on the latch's green reads at barely 2:1; black reads at 9:1.
    latch_->setTint(ControlsPalette::latchTint(), QColor(Qt::black));
    latch_->setSymbol(qt::QtSymbols::Symbol::expandArrows);
    connect(latch_, &QPushButton::clicked, this,
            [this] { commands_->toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly); });
    auto* box = new ControlsButton(QStringLiteral("Box-Zoom (Alt+F3)"), ControlsButton::Style::bordered,
                                   ControlsPalette::cyan(), this);
    box->setObjectName(QStringLiteral("boxZoomButton"));
    box->setSymbol(qt::QtSymbols::Symbol::viewfinderRectangular);
    connect(box, &QPushButton::clicked, this, [this] { commands_->beginBoxZoomSelection(); });
    buttons->addWidget(latch_, 1);
    buttons->addWidget(box, 1);
    rows()->addLayout(buttons);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(10);
    zoomLabel_ = ControlsText::label({}, 12.5, QFont::DemiBold, ControlsPalette::title(), this);
    zoomLabel_->setObjectName(QStringLiteral("defaultZoomLabel"));
    // A fixed width keeps the slider still while the number changes; 86
    // points, or the widest read-out where the font runs wider than that.
    zoomLabel_->setFixedWidth(std::max(86, QFontMetrics(zoomLabel_->font()).horizontalAdvance(
                                               QStringLiteral("Default 6.0x")) + 2));
    zoomLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("defaultZoomSlider"));
    slider_->setRange(0, kLastPosition);
    slider_->setSingleStep(1);
    // Page keys move by one position, just as the arrow keys do.
    slider_->setPageStep(1);
    // Without a name a screen reader says only "slider"; the value comes
    // through the slider's value interface and its description says it in words.
    slider_->setAccessibleName(QStringLiteral("Default zoom"));
    slider_->setStyleSheet(ControlsStyleSheets::slider());
    // Runs for each new position, so the store follows the knob during a drag and not only on
    // release.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int position) { writeDefaultZoom(*store_, zoomAtPosition(position)); });
    auto* reset = new ControlsButton(QStringLiteral("2.5x"), ControlsButton::Style::bordered,
                                     ControlsPalette::cyan(), this);
    reset->setObjectName(QStringLiteral("defaultZoomReset"));
    reset->setAccessibleDescription(QStringLiteral("Sets the default zoom back to 2.5x"));
    // Written straight to the setting and not by moving the slider, so exactly 2.5 is stored
    // whatever the slider's grid is.
    connect(reset, &QPushButton::clicked, this, [this] { writeDefaultZoom(*store_, 2.5); });
    zoomRow->addWidget(zoomLabel_);
    zoomRow->addWidget(slider_, 1);
    zoomRow->addWidget(reset);
    rows()->addLayout(zoomRow);
    refresh();
}

void QuickActionsCard::refresh() {
    // Only the caption depends on the stage's state; the click sends the same toggle command in
    // both cases.
    latch_->setText(store_->stageActive() ? QStringLiteral("Exit Zoom (F3)") : QStringLiteral("Zoom Latch (F3)"));
    const double zoom = store_->defaultFullscreenZoom();
    const QString zoomText = QString::fromStdString(TextFormat::fixed(zoom, 1)) + QStringLiteral("x");
    zoomLabel_->setText(QStringLiteral("Default ") + zoomText);
    slider_->setAccessibleDescription(QStringLiteral("Default full-screen zoom, ") + zoomText);
    // Showing a value never writes one: a stored zoom off the slider's grid
    // stays as it is until the user moves the slider.
    const QSignalBlocker quiet(slider_);
    // The knob stands at the nearest position while the label shows the stored zoom to one
    // decimal, so the two may differ slightly. Without the blocker, a stored value between two
    // positions would be overwritten by the rounded one as soon as the card is built.
    slider_->setValue(positionOfZoom(zoom));
}

}  // namespace vistrel::controls
