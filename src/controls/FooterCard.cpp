/*
 * Shows the edition and the outcome of product service requests, and starts those requests from
 * two buttons. A click only calls the service; its result comes back as a status text that
 * refresh() reads, so the handlers update no label themselves. Both labels are created empty and
 * depend on refresh() for their text and visibility.
 */
#include "controls/FooterCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsButton.hpp"
#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "model/VistrelStore.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::controls {

FooterCard::FooterCard(VistrelStore& store, ProductServices& productServices, QWidget* parent)
    : ControlsCard(Look::footer, Direction::column, 8, parent), store_(&store), productServices_(&productServices) {
    setObjectName(QStringLiteral("dorvelFooter"));
    auto* line = new QHBoxLayout;
    edition_ = ControlsText::label({}, 11, QFont::Medium, ControlsPalette::cyan(), this);
    edition_->setObjectName(QStringLiteral("editionLabel"));
    line->addWidget(edition_);
    // The stretch keeps the buttons at the right edge, even while the edition label is hidden.
    line->addStretch(1);
    auto* update = new ControlsButton(QStringLiteral("Update Check"), ControlsButton::Style::bordered,
                                      ControlsPalette::cyan(), this);
    update->setObjectName(QStringLiteral("updateCheckButton"));
    update->setFont(ControlsText::font(11, QFont::Normal));
    connect(update, &QPushButton::clicked, this, [this] { productServices_->checkForUpdates(); });
    auto* report = new ControlsButton(QStringLiteral("Report Bug"), ControlsButton::Style::bordered,
                                      ControlsPalette::cyan(), this);
    report->setObjectName(QStringLiteral("reportBugButton"));
    report->setFont(ControlsText::font(11, QFont::Normal));
    // The status line is read at the moment of the click, so the report describes the stage as it
    // is then, not as it was when the card was built.
    connect(report, &QPushButton::clicked, this, [this] { productServices_->submitBugReport(store_->statusLine()); });
    line->addWidget(update);
    line->addWidget(report);
    rows()->addLayout(line);

    checkStatus_ = ControlsText::label({}, 11, QFont::Normal, ControlsPalette::cyan(), this);
    checkStatus_->setObjectName(QStringLiteral("checkStatus"));
    checkStatus_->setWordWrap(true);
    rows()->addWidget(checkStatus_);
    // Without this call the labels would stay empty until the first change or showing of the
    // window.
    refresh();
}

void FooterCard::refresh() {
    const StageEditionState& edition = productServices_->edition();
    // A hidden label takes no room in the layout, so other editions show no gap. Its text is still
    // set below, ready for when it appears.
    edition_->setVisible(edition.isEducational);
    // An educational edition may come without an institution name; the default name then stands
    // in, so a visible label is not blank.
    edition_->setText(edition.institution.empty() ? ControlsText::qs(StageEditionState::defaultInstitution)
                                                  : QString::fromStdString(edition.institution));
    const std::string& status = productServices_->checkStatus();
    // An empty status means there is nothing to tell, and the row is hidden until a text arrives.
    checkStatus_->setVisible(!status.empty());
    checkStatus_->setText(QString::fromStdString(status));
}

}  // namespace vistrel::controls
