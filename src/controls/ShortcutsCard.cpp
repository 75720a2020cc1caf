#include "controls/ShortcutsCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"

namespace vistrel::controls {

namespace {

struct HotkeyRow {
    const char* action;
    const char* keys;
};

// Written out rather than taken from the hot-key registrations: several rows
// describe gestures (scroll, drag) that are no hot keys at all.
constexpr HotkeyRow kRows[] = {
    {"Latch Zoom In / Out", "F3   or   Ctrl + ~"},
    {"Box-Zoom Device / Area", "Alt + F3"},
    {"Live Smooth Zoom", "Alt / Super + Scroll   or   Ctrl + = / -"},
    {"Pan While Locked", "Space + Drag   or   Arrow Keys"},
    {"Latch Horizontal Width", "Shift + F3   or   Ctrl + Shift + ~"},
    {"Cycle Contrast Filter", "Ctrl + Shift + I"},
    {"Speak Under Cursor / Window", "Ctrl + Shift + S   /   Ctrl + Alt + S"},
    {"Toggle Caret Tracking", "Alt + Super + C"},
    {"Cycle Stage Scaling", "Alt + Super + P"},
};

}  // namespace

ShortcutsCard::ShortcutsCard(QWidget* parent) : ControlsCard(Look::card, Direction::column, 6, parent) {
    setObjectName(QStringLiteral("shortcutsCard"));
    addTitle(QStringLiteral("Global Hotkeys (Work Over Any Plugin or App)"), 13);
    for (const HotkeyRow& row : kRows) addHotkeyRow(QString::fromUtf8(row.action), QString::fromUtf8(row.keys));
}

void ShortcutsCard::addHotkeyRow(const QString& action, const QString& keys) {
    auto* line = new QHBoxLayout;
    // The action name wraps rather than pushing the longer key texts out of
    // the window in a wide font.
    QLabel* name = ControlsText::label(action, 12, QFont::Normal, ControlsPalette::shortcutAction(), this);
    name->setWordWrap(true);
    line->addWidget(name, 1);
    QLabel* combo = ControlsText::label(keys, 11, QFont::DemiBold, ControlsPalette::cyan(), this,
                                        ControlsText::Design::monospaced);
    combo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(combo);
    rows()->addLayout(line);
}

}  // namespace vistrel::controls
