#pragma once

#include <QApplication>
#include <QWidget>

#include "FakeSystemInfo.hpp"
#include "PlatformScope.hpp"
#include "QtTestSession.hpp"
#include "StoreFixture.hpp"
#include "TemporaryDirectory.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "platform/linux/XdgLoginAutostart.hpp"
#include "platform/qt/QtBoxSelectionPanelFactory.hpp"
#include "platform/qt/QtToastPanelFactory.hpp"

namespace vistrel::testing {

// The store on the fake desktop and virtual clock of StoreFixture, with the
// real Qt toast and box-selection windows on the test's X server, and an
// empty home directory for the edition files. The fake desktop's one screen
// has the X screen's size, so the core's placement is the real placement.
class QtStoreFixture : public StoreFixture {
protected:
    QtStoreFixture() : qtScope_(qtPlatform()) {}
    ~QtStoreFixture() override {
        // Windows of this test go before the next test starts.
        store.reset();
        resetSingletons();
        QtTestSession::pump(20);
        for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    }

    void writeEditionFile(const std::string& json) {
        const auto path = home_.path() / ".config/dorvel/edition.json";
        std::filesystem::create_directories(path.parent_path());
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(json.c_str(), f);
        std::fclose(f);
    }

    // Where "Start Vistrel at login" writes its entry: inside the test's home.
    std::filesystem::path autostartEntry() const { return home_.path() / ".config/autostart/vistrel.desktop"; }

    qt::QtToastPanelFactory qtToasts;
    qt::QtBoxSelectionPanelFactory qtBoxes;

private:
    Platform qtPlatform() {
        system_.home = home_.path();
        Platform p = Platform::current();
        p.toastPanels = &qtToasts;
        p.boxSelectionPanels = &qtBoxes;
        p.systemInfo = &system_;
        p.textFiles = &files_;
        p.loginAutostart = &loginAutostart_;
        return p;
    }

    TemporaryDirectory home_;
    FakeSystemInfo system_;
    PosixTextFiles files_;
    XdgLoginAutostart loginAutostart_{autostartEntry(), "/usr/bin/vistrel", files_};
    PlatformScope qtScope_;
};

}  // namespace vistrel::testing
