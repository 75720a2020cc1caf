#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QImage>

namespace vistrel::testing {

class XTestSession;

// The process's X session for the Qt tests and small helpers around it.
class QtTestSession {
public:
    // Starts Xvfb + openbox and points DISPLAY at it. False (with the reason
    // printed) when it cannot.
    static bool start();
    static void stop();
    static const XTestSession& session();

    // Runs Qt's event loop until the condition holds or the time is up.
    static bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 3000);
    // Runs Qt's event loop for a while (X round trips, repaints).
    static void pump(int milliseconds = 50);

    // The whole screen as the X server shows it.
    static QImage rootScreenshot();
    // Writes the image as a test artefact and prints its path.
    static std::string saveArtefact(const QImage& image, const std::string& name);
};

}  // namespace vistrel::testing
