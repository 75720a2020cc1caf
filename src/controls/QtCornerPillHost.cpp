/*
 * Builds the pill's view in a frameless container widget and hangs that container's native window
 * under a foreign X window. embed starts with release, so a failed wrap of the window id leaves
 * nothing embedded: view is null and embeddedWindow returns 0.
 */
#include "controls/QtCornerPillHost.hpp"

#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "controls/QtCornerPillView.hpp"

namespace vistrel::qt {

QtCornerPillHost::QtCornerPillHost(StageCommands& commands) : commands_(&commands) {}

QtCornerPillHost::~QtCornerPillHost() { release(); }

void QtCornerPillHost::release() {
    // The container owns the view, so this pointer is dropped rather than deleted.
    view_ = nullptr;
    container_.reset();
    foreignParent_.reset();
}

void QtCornerPillHost::embed(std::uint32_t nativeWindow, Size size) {
    release();
    foreignParent_.reset(QWindow::fromWinId(WId(nativeWindow)));
    if (!foreignParent_) return;
    // Not accepting focus keeps Qt from asking for activation when the pill
    // is clicked; the stage's panel never takes focus either.
    container_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    container_->setAttribute(Qt::WA_ShowWithoutActivating);
    container_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(container_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QtCornerPillView(*commands_, container_.get());
    layout->addWidget(view_);
    container_->setGeometry(0, 0, int(size.width), int(size.height));
    // Asking for the id forces the native window into being; before that, windowHandle would be
    // null on the next line.
    container_->winId();
    container_->windowHandle()->setParent(foreignParent_.get());
    container_->windowHandle()->setPosition(0, 0);
    container_->show();
}

std::uint32_t QtCornerPillHost::embeddedWindow() const {
    return container_ ? std::uint32_t(container_->winId()) : 0;
}

}  // namespace vistrel::qt
