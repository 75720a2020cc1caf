#include "platform/qt/QtUrlOpener.hpp"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace vistrel::qt {

bool QtUrlOpener::open(const std::string& address) {
    // Callers hand over addresses that are already percent-encoded (a mail
    // draft's subject and body); parsing them as encoded keeps them exactly.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace vistrel::qt
