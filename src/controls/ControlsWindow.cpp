#include "controls/ControlsWindow.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/ControlsPalette.hpp"
#include "controls/EngineFilterCard.hpp"
#include "controls/FooterCard.hpp"
#include "controls/HeaderCard.hpp"
#include "controls/KeyboardFollowingCard.hpp"
#include "controls/LowVisionCard.hpp"
#include "controls/PermissionsCard.hpp"
#include "controls/QuickActionsCard.hpp"
#include "controls/ShortcutsCard.hpp"
#include "controls/StageChromeCard.hpp"
#include "controls/StartAtLoginCard.hpp"
#include "geometry/WindowFit.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/MotionPreference.hpp"
#include "platform/Platform.hpp"
#include "controls/QtChangeRelay.hpp"
#include "platform/qt/QtXcb.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::controls {

namespace {

// The animations Qt's widgets run in this window.
constexpr std::array<Qt::UIEffect, 6> kAnimations = {Qt::UI_AnimateCombo,   Qt::UI_AnimateMenu,
                                                     Qt::UI_FadeMenu,       Qt::UI_AnimateTooltip,
                                                     Qt::UI_FadeTooltip,    Qt::UI_AnimateToolBox};

}  // namespace

ControlsWindow::ControlsWindow(StageCommands& commands, ProductServices& productServices, ControlsActions actions,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      commands_(&commands),
      store_(&commands.store()),
      productServices_(&productServices),
      lastHalo_(commands.store().cursorHaloEnabled()) {
    VistrelStore& store = commands.store();
    for (std::size_t i = 0; i < kAnimations.size(); ++i) {
        animationsAtStart_[i] = QApplication::isEffectEnabled(kAnimations[i]);
    }
    setObjectName(QStringLiteral("controlsWindow"));
    setWindowTitle(QStringLiteral("Vistrel Controls"));
    setFixedSize(width, height);
    QPalette background = palette();
    background.setColor(QPalette::Window, ControlsPalette::windowBackground());
    setPalette(background);
    setAutoFillBackground(true);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, never to the scrolling column
    // itself; the column scrolls each control it reaches into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("cardColumn"));
    column->setAutoFillBackground(true);
    column->setPalette(background);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(14);

    cards_ = {
        new HeaderCard(store, productServices, column),
        new QuickActionsCard(commands, column),
        new StageChromeCard(store, column),
        new LowVisionCard(commands, std::move(actions), column),
        new KeyboardFollowingCard(store, column),
        new EngineFilterCard(store, column),
        new StartAtLoginCard(Platform::current().loginAutostart, column),
        new ShortcutsCard(column),
        new PermissionsCard(commands, column),
        new FooterCard(store, productServices, column),
    };
    for (ControlsCard* card : cards_) cards->addWidget(card);
    cards->addStretch(1);
    scroll->setWidget(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(qt::QtChangeRelay::forStore(store, this), &qt::QtChangeRelay::changed, this, &ControlsWindow::refresh);
    connect(qt::QtChangeRelay::forProductServices(productServices, this), &qt::QtChangeRelay::changed, this,
            &ControlsWindow::refresh);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // At large text the screen may be shorter than the window: it then
        // takes what fits and its cards scroll, with the title bar on screen.
        const QRect available = screen->availableGeometry();
        const Rect placed = WindowFit::place(Size{double(width), double(height)},
                                             Rect(available.x(), available.y(), available.width(), available.height()));
        setFixedSize(int(placed.size.width), int(placed.size.height));
        move(int(placed.minX()), int(placed.minY()));
    }
    qt::QtXcb::markVistrelWindow(*this);
}

ControlsWindow::~ControlsWindow() = default;

void ControlsWindow::present() {
    show();
    raise();
    activateWindow();
}

void ControlsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The user may have granted a permission or installed an edition file
    // while the window was away; both are read again each time it shows.
    commands_->refreshPermissions();
    productServices_->refreshLocalState();
    // Changes of the halo made while hidden are not followed; from now on they are.
    lastHalo_ = store_->cursorHaloEnabled();
    followMotionPreference();
    refresh();
}

void ControlsWindow::followMotionPreference() {
    // The desktop is asked each time the window shows, so a switch flipped
    // while it was hidden counts from then.
    MotionPreference* motion = Platform::current().motion;
    const bool keepStill = motion && motion->prefersReducedMotion();
    for (std::size_t i = 0; i < kAnimations.size(); ++i) {
        QApplication::setEffectEnabled(kAnimations[i], !keepStill && animationsAtStart_[i]);
    }
}

void ControlsWindow::refresh() {
    // Comes before the cards, so they already read the rail's new value.
    followHaloWithRail();
    for (ControlsCard* card : cards_) card->refresh();
}

void ControlsWindow::followHaloWithRail() {
    const bool halo = store_->cursorHaloEnabled();
    // Refresh runs for all kinds of changes; only a flip of the halo may touch the rail, otherwise
    // a rail set on its own elsewhere would be overwritten by the next unrelated change.
    if (halo == lastHalo_) return;
    // Stored before the rail is written: that write can itself report a change and re-enter
    // refresh(), which then finds the halo equal and stops.
    lastHalo_ = halo;
    // The halo and the reading rail are one switch here, whichever surface
    // flipped the halo (this window, the menu or the socket).
    if (isVisible()) store_->setReadingRailEnabled(halo);
}

}  // namespace vistrel::controls
