/*
 * Hosts the pill view in a top-level window and leaves showing and hiding to the overlay stack.
 * orderFront sets the geometry first, so the window is already in place when the stack shows it.
 * How the corners are rounded is settled once in the constructor, and resizeEvent follows that
 * choice.
 */
#include "controls/QtCornerPillPanel.hpp"

#include <QPainterPath>
#include <QVBoxLayout>

#include "controls/CornerPillModel.hpp"
#include "platform/qt/QtConversions.hpp"
#include "controls/QtCornerPillView.hpp"
#include "platform/qt/QtOverlayStack.hpp"
#include "platform/qt/QtXcb.hpp"

namespace vistrel::qt {

QtCornerPillPanel::QtCornerPillPanel(StageCommands& commands)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(QStringLiteral("Vistrel Corner Pill"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Translucency has to be known when the native window is created, so it is set before the
    // window is first shown. The attribute also records the choice for resizeEvent.
    if (QtXcb::compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QtCornerPillView(commands, this);
    layout->addWidget(view_);
    resize(int(CornerPillModel::size.width), int(CornerPillModel::size.height));
    QtXcb::markVistrelWindow(*this);
}

QtCornerPillPanel::~QtCornerPillPanel() { QtOverlayStack::hide(*this); }

void QtCornerPillPanel::orderFront(const Rect& bottomLeftFrame) {
    setGeometry(windowGeometryFromBottomLeft(bottomLeftFrame));
    QtOverlayStack::show(*this, CornerPillModel::windowLevel);
}

void QtCornerPillPanel::orderOut() { QtOverlayStack::hide(*this); }

void QtCornerPillPanel::resizeEvent(QResizeEvent*) {
    // Without a compositor the window's shape cuts the rounded corners.
    if (testAttribute(Qt::WA_TranslucentBackground)) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), CornerPillModel::cornerRadius, CornerPillModel::cornerRadius);
    // A mask is made of whole pixels and fits one size only, so it is rebuilt at each resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace vistrel::qt
