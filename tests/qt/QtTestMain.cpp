// The Qt tests' entry: one throwaway X session (Xvfb + openbox) and one
// QApplication on it for the whole process. Listing the tests needs neither.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>

#include "QtTestSession.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has taken its own flags out of argv, so ask it.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (!vistrel::testing::QtTestSession::start()) return 1;
    // The xcb plugin, whatever the developer's own session uses.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop theme: the same look and fonts on every machine.
    unsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    vistrel::testing::QtTestSession::stop();
    return result;
}
