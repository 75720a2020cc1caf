/*
 * Keeps the single X session of the test process and gives the tests ways to run Qt's event loop
 * and take screenshots. start() must succeed before QApplication is constructed, because Qt reads
 * DISPLAY then; the pumping and screenshot helpers need the application to exist.
 */
#include "QtTestSession.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include "XTestSession.hpp"

namespace vistrel::testing {

namespace {
// A function-local static is built on first use, so no static initialisation order matters.
std::unique_ptr<XTestSession>& sessionSlot() {
    static std::unique_ptr<XTestSession> slot;
    return slot;
}
}  // namespace

bool QtTestSession::start() {
    XTestSession::Options options;
    options.windowManager = XTestSession::WindowManager::openbox;
    sessionSlot() = std::make_unique<XTestSession>(options);
    if (!sessionSlot()->isRunning()) {
        std::fprintf(stderr, "no X session for the Qt tests: %s\n", sessionSlot()->error().c_str());
        return false;
    }
    setenv("DISPLAY", sessionSlot()->display().c_str(), 1);
    return true;
}

void QtTestSession::stop() { sessionSlot().reset(); }

// Valid only between start() and stop(); outside that the slot is empty.
const XTestSession& QtTestSession::session() { return *sessionSlot(); }

bool QtTestSession::pumpUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true at once,
    // even with a limit of 0.
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns immediately when nothing is pending; the short sleep keeps the
        // loop from spinning.
        QThread::msleep(2);
    }
    return true;
}

void QtTestSession::pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

QImage QtTestSession::rootScreenshot() {
    // Window 0 stands for the whole screen, and without a screen the result is a null image.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

std::string QtTestSession::saveArtefact(const QImage& image, const std::string& name) {
    const std::filesystem::path dir = VISTREL_QT_ARTEFACT_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    image.save(QString::fromStdString(path));
    std::printf("screenshot: %s\n", path.c_str());
    std::fflush(stdout);
    return path;
}

}  // namespace vistrel::testing
