/*
 * Lays out the low-vision profile button, a column of setting switches, two speech buttons and a
 * line naming the speech output. Switches are bound to the store by setting name, the profile
 * button goes through the stage commands, and the speech buttons call the actions handed to the
 * constructor. No click handler repaints the card: refresh() brings captions, tints and switches
 * in line with the store, and the constructor calls it once every widget exists.
 */
#include "controls/LowVisionCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsButton.hpp"
#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "controls/SettingToggle.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel::controls {

namespace {

// Pairs each visible caption with the name of the setting its switch is bound to. The constructor
// walks this table, so the order here is the order on the card.
constexpr SettingToggle::Row kToggles[] = {
    {"Double-Tap Control toggles Full Screen", "doubleTapCtrlEnabled"},
    {"High-Visibility Cursor Halo & Reading Rail", "cursorHaloEnabled"},
    {"Spoken Confirmations on Zoom / Filter", "spokenCuesEnabled"},
    {"Speak Knob Values While Dragging", "announceValuesEnabled"},
    {"Escape Key Exits Optical Stage", "escapeExitsStage"},
};

}  // namespace

LowVisionCard::LowVisionCard(StageCommands& commands, ControlsActions actions, QWidget* parent)
    : ControlsCard(Look::card, Direction::column, 10, parent),
      commands_(&commands),
      store_(&commands.store()),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("profileAndAccessibilityCard"));
    auto* titleRow = new QHBoxLayout;
    title_ = ControlsText::label(QStringLiteral("Blind & Low-Vision Comfort (Pelko Mode)"), 14, QFont::Bold,
                                 ControlsPalette::lowVisionTitle(), this);
    title_->setObjectName(QStringLiteral("lowVisionTitle"));
    title_->setWordWrap(true);
    titleRow->addWidget(title_, 1);
    profile_ = new ControlsButton({}, ControlsButton::Style::prominent, ControlsPalette::yellow(), this);
    profile_->setObjectName(QStringLiteral("profileButton"));
    connect(profile_, &QPushButton::clicked, this, [this] {
        // The profile is read when the click arrives, not when the button is built, so one handler
        // serves both directions: low vision on leads to studio, off leads to low vision.
        commands_->applyProfile(store_->lowVisionProfile() ? ZoomProfile::studio : ZoomProfile::lowVision);
    });
    titleRow->addWidget(profile_);
    rows()->addLayout(titleRow);

    for (const SettingToggle::Row& row : kToggles) {
        toggles_.push_back(new SettingToggle(QString::fromUtf8(row.text), row.property, *store_, this));
        rows()->addWidget(toggles_.back());
    }

    auto* speech = new QHBoxLayout;
    speech->setSpacing(8);
    auto* speak = new ControlsButton(QStringLiteral("Speak Under Cursor"), ControlsButton::Style::bordered,
                                     ControlsPalette::yellow(), this);
    speak->setObjectName(QStringLiteral("speakUnderCursorButton"));
    speak->setSymbol(qt::QtSymbols::Symbol::speakerWaves);
    connect(speak, &QPushButton::clicked, this, [this] {
        // An action that was not supplied is skipped, so the button then does nothing when
        // clicked.
        if (actions_.speakUnderCursor) actions_.speakUnderCursor();
    });
    auto* read = new ControlsButton(QStringLiteral("Read Window Aloud"), ControlsButton::Style::bordered,
                                    ControlsPalette::yellow(), this);
    read->setObjectName(QStringLiteral("readWindowButton"));
    read->setSymbol(qt::QtSymbols::Symbol::documentMagnifier);
    connect(read, &QPushButton::clicked, this, [this] {
        if (actions_.readWindowAloud) actions_.readWindowAloud();
    });
    speech->addWidget(speak, 1);
    speech->addWidget(read, 1);
    rows()->addLayout(speech);
    speechOutput_ = ControlsText::label({}, 11, QFont::Normal, ControlsPalette::subtitle(), this);
    speechOutput_->setObjectName(QStringLiteral("speechOutputLabel"));
    rows()->addWidget(speechOutput_);
    refresh();
}

void LowVisionCard::refresh() {
    // The button names the profile a click leads to, not the one in force. While low vision is on
    // it reads "Studio Preset" in the quiet fill; otherwise it invites the user to enable low
    // vision in yellow. This choice must stay the mirror of the one in the click handler.
    if (store_->lowVisionProfile()) {
        profile_->setText(QStringLiteral("Studio Preset"));
        profile_->setTint(ControlsPalette::quietFill(), QColor(Qt::black));
    } else {
        profile_->setText(QStringLiteral("Enable Low-Vision"));
        profile_->setTint(ControlsPalette::yellow(), QColor(Qt::black));
    }
    for (SettingToggle* toggle : toggles_) toggle->refresh();
    // The output can change while the window is open, when the server goes.
    speechOutput_->setText(QStringLiteral("Speech output: ") +
                           QString::fromStdString(VisionSpeechReader::shared().outputName()));
}

void LowVisionCard::resizeEvent(QResizeEvent* event) {
    ControlsCard::resizeEvent(event);
    // A wrapped label beside a button gets one line's height from the row
    // and draws its second line over the card's edge; once its width is
    // known, it asks for the height its lines take.
    const int needed = title_->heightForWidth(title_->width());
    // QLabel answers -1 when it has no height for a width, hence the test for a positive value.
    // Setting a minimum height starts another layout pass, so an unchanged height is not set
    // again.
    if (needed > 0 && needed != title_->minimumHeight()) title_->setMinimumHeight(needed);
}

}  // namespace vistrel::controls
