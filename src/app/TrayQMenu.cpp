#include "app/TrayQMenu.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace vistrel {

namespace {

// Qt reads a lone "&" in an action's text as the mark of a mnemonic and
// hides it; doubled, it shows as itself.
QString literalActionText(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

std::unique_ptr<QMenu> makeTrayQMenu(const std::vector<TrayMenuItem>& items, QObject* receiver,
                                     std::function<void(TrayMenuAction)> perform) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(literalActionText(item.title));
        if (item.check != TrayMenuItem::Check::notCheckable) {
            action->setCheckable(true);
            action->setChecked(item.check == TrayMenuItem::Check::checked);
        }
        if (item.keyEquivalent) {
            const auto key = static_cast<Qt::Key>(QChar(*item.keyEquivalent).toUpper().unicode());
            action->setShortcut(QKeySequence(Qt::CTRL | key));
        }
        const TrayMenuAction chosen = item.action;
        // Queued, so the menu has closed before a stage starts or the
        // controls window takes the focus.
        QObject::connect(action, &QAction::triggered, receiver, [perform, chosen] { perform(chosen); },
                         Qt::QueuedConnection);
    }
    return menu;
}

}  // namespace vistrel
