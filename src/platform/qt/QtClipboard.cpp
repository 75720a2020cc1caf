/*
 * Places UTF-8 text on the desktop clipboard, not the X11 primary selection, and does nothing
 * without a clipboard.
 */
#include "platform/qt/QtClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace vistrel::qt {

void QtClipboard::setPlainText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

}  // namespace vistrel::qt
