#include "platform/qt/QtDisplayLossWatch.hpp"

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <mutex>

namespace vistrel::qt {

namespace {

QtMessageHandler previousHandler = nullptr;
QtDisplayLossWatch::Callback* onLost = nullptr;

// Qt's own words when the connection to the X server breaks.
bool saysTheDisplayConnectionBroke(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.contains(QLatin1String("X11 connection broke"));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (saysTheDisplayConnectionBroke(type, text) && onLost) {
        // Once: a second thread seeing the same break waits here until the
        // first has ended the process.
        static std::once_flag once;
        std::call_once(once, [] {
            (*onLost)();
            std::_Exit(1);
        });
    }
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

QtDisplayLossWatch::QtDisplayLossWatch(Callback onDisplayLost) {
    // Lives as long as the process: the handler may run until its very end.
    onLost = new Callback(std::move(onDisplayLost));
    previousHandler = qInstallMessageHandler(&handleMessage);
}

}  // namespace vistrel::qt
