#include "app/TrayIconArt.hpp"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace vistrel {

namespace {

constexpr const char* kViewfinderResource = ":/vistrel/viewfinder.svg";

}  // namespace

QIcon TrayIconArt::applicationIcon() {
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeIconName));
    if (!themed.isNull() && !themed.pixmap(22, 22).isNull()) return themed;
    return viewfinderOrFallback();
}

QIcon TrayIconArt::viewfinderOrFallback() {
    QIcon icon(QString::fromLatin1(kViewfinderResource));
    // A QIcon made from a file is never null by itself; whether the SVG can
    // actually be drawn only shows when a pixmap is asked for.
    if (icon.isNull() || icon.pixmap(22, 22).isNull()) return tildeFallback();
    return icon;
}

QIcon TrayIconArt::tildeFallback() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font = painter.font();
        font.setPixelSize(size);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("~"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vistrel
