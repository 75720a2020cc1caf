/*
 * Builds the tray's menu from the model for several store states and compares the two index by
 * index. Each action is then triggered to see that it reports its own model action, and does so
 * only once the event loop runs. The comparison relies on the menu holding one QAction per model
 * item, separators included.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <string>
#include <vector>

#include "QtStoreFixture.hpp"
#include "QtTestSession.hpp"
#include "app/TrayMenuModel.hpp"
#include "app/TrayQMenu.hpp"
#include "model/VistrelStore.hpp"

namespace vistrel {
namespace {

// What a menu line shows of an action's text: "&&" is one "&", and a lone
// "&" marks the next letter as the mnemonic and is not drawn.
std::string shownText(const QString& text) {
    // "Save && Quit" becomes "Save & Quit", "&Open" becomes "Open", and a single "&" at the very
    // end vanishes. Going byte by byte is fine in UTF-8, where "&" never occurs inside a longer
    // character.
    std::string shown;
    const std::string raw = text.toStdString();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&') {
            if (i + 1 < raw.size() && raw[i + 1] == '&') shown += '&';
            ++i;
            if (i < raw.size() && raw[i] != '&') shown += raw[i];
            continue;
        }
        shown += raw[i];
    }
    return shown;
}

struct MenuState {
    const char* name;
    bool stageActive;
    bool chrome;
    bool lowVision;
};

class TrayQMenuTest : public testing::QtStoreFixture, public ::testing::WithParamInterface<MenuState> {};

// The widget the tray really pops up, line by line against the model: the
// text as drawn, no stray mnemonic, the check box, the shortcut's label,
// and a click that reaches the action.
TEST_P(TrayQMenuTest, TheMenuShowsEveryItemAsWritten) {
    const MenuState& state = GetParam();
    VistrelStore& s = makeStore();
    s.setStageActive(state.stageActive);
    s.setShowStageChrome(state.chrome);
    s.setLowVisionProfile(state.lowVision);
    const auto items = TrayMenuModel::build(s);
    std::vector<TrayMenuAction> performed;
    QObject receiver;
    // The callback writes to performed by reference; performed and receiver are declared first, so
    // they outlive the menu.
    const auto menu = makeTrayQMenu(items, &receiver, [&](TrayMenuAction a) { performed.push_back(a); });

    const QList<QAction*> actions = menu->actions();
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(static_cast<std::size_t>(actions.size()), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TrayMenuItem& item = items[i];
        QAction* action = actions[static_cast<int>(i)];
        SCOPED_TRACE(item.title);
        ASSERT_EQ(action->isSeparator(), item.kind == TrayMenuItem::Kind::separator);
        if (action->isSeparator()) continue;
        EXPECT_EQ(shownText(action->text()), item.title);
        // The text check alone would accept "&Open" for "Open", because shownText() drops the
        // marker.
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << "a mnemonic hides a character";
        EXPECT_TRUE(action->isEnabled());
        EXPECT_EQ(action->isCheckable(), item.check != TrayMenuItem::Check::notCheckable);
        EXPECT_EQ(action->isChecked(), item.check == TrayMenuItem::Check::checked);
        const std::string shortcut = action->shortcut().toString(QKeySequence::PortableText).toStdString();
        // A key equivalent of 'm' is expected as "Ctrl+M", and an item without one must have no
        // shortcut.
        EXPECT_EQ(shortcut, item.keyEquivalent ? "Ctrl+" + std::string(1, char(std::toupper(*item.keyEquivalent))) : "");

        performed.clear();
        action->trigger();
        EXPECT_TRUE(performed.empty()) << "the action runs only after the menu has closed";
        // Running the event loop delivers the postponed call, after which exactly one action must
        // have arrived.
        testing::QtTestSession::pump(20);
        EXPECT_EQ(performed, std::vector<TrayMenuAction>{item.action});
    }
}

// The flags are stage active, chrome shown and low vision, in that order; between them the states
// give each flag both values.
INSTANTIATE_TEST_SUITE_P(States, TrayQMenuTest,
                         ::testing::Values(MenuState{"Idle", false, true, false},
                                           MenuState{"StageUpChromeOff", true, false, false},
                                           MenuState{"LowVision", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel
