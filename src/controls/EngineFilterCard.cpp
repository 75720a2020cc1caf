/*
 * Builds a card of three mode pickers and a summary line. Each picker is handed the store and the
 * name of its own setting, so the card keeps no values itself and fills in only the summary text.
 * The constructor creates the rows from top to bottom and ends with refresh(), which has to come
 * last because it uses all four row pointers.
 */
#include "controls/EngineFilterCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "controls/ModePicker.hpp"
#include "model/StageScalingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/VistrelStore.hpp"
#include "model/ZoomEngineMode.hpp"

namespace vistrel::controls {

EngineFilterCard::EngineFilterCard(VistrelStore& store, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent), store_(&store) {
    setObjectName(QStringLiteral("engineAndFilterCard"));
    addTitle(QStringLiteral("Engine & Vision Filter"));
    engine_ = new ModePicker(QStringLiteral("Engine"), "engineMode", ModePicker::choicesOf<ZoomEngineMode>(),
                             ModePicker::Presentation::segmented, store, this);
    rows()->addWidget(engine_);
    summary_ = ControlsText::label({}, 11, QFont::Normal, ControlsPalette::engineSummary(), this);
    summary_->setObjectName(QStringLiteral("engineSummary"));
    summary_->setWordWrap(true);
    rows()->addWidget(summary_);
    filter_ = new ModePicker(QStringLiteral("Vision Filter"), "filterMode", ModePicker::choicesOf<VisionFilterMode>(),
                             ModePicker::Presentation::popUp, store, this);
    rows()->addWidget(filter_);
    // Beside the filter: both change how the stage draws what it captured.
    scaling_ = new ModePicker(QStringLiteral("Scaling"), "scalingMode", ModePicker::choicesOf<StageScalingMode>(),
                              ModePicker::Presentation::popUp, store, this);
    rows()->addWidget(scaling_);
    refresh();
}

void EngineFilterCard::refresh() {
    engine_->refresh();
    // The text is derived from the store's engine mode, not from what the picker shows, so it also
    // follows a mode that was changed elsewhere.
    summary_->setText(ControlsText::qs(summary(store_->engineMode())));
    filter_->refresh();
    scaling_->refresh();
}

}  // namespace vistrel::controls
