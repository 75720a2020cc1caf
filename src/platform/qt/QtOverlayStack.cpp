#include "platform/qt/QtOverlayStack.hpp"

#include <QWidget>

#include "platform/qt/QtXcb.hpp"
#include "platform/x11/X11WindowStack.hpp"

namespace vistrel::qt {

void QtOverlayStack::show(QWidget& window, StageWindowLevel level) {
    window.show();
    if (xcb_connection_t* connection = QtXcb::connection()) {
        // Qt's map request went out on the same connection first, so the
        // restack applies to the mapped window.
        x11::X11WindowStack::shared().show(connection, xcb_window_t(window.winId()), level);
    } else {
        window.raise();
    }
}

void QtOverlayStack::hide(QWidget& window) {
    if (window.testAttribute(Qt::WA_WState_Created)) {
        x11::X11WindowStack::shared().hide(xcb_window_t(window.winId()));
    }
    window.hide();
}

}  // namespace vistrel::qt
