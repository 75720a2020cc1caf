#include <gtest/gtest.h>

#include <filesystem>

#include <QIcon>
#include <QStringList>

#include "TemporaryDirectory.hpp"
#include "app/TrayIconArt.hpp"

namespace vistrel::testing {
namespace {

namespace fs = std::filesystem;

// Qt's icon theme lookup over a throwaway icon folder; the process's own
// search paths and theme come back afterwards.
class TrayIconArtTest : public ::testing::Test {
protected:
    TrayIconArtTest() : savedPaths_(QIcon::themeSearchPaths()), savedTheme_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths({QString::fromStdString(icons.path().string())});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~TrayIconArtTest() override {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedTheme_);
    }

    // The hicolor theme's index and the build's rendering of one size, as an install lays them out.
    void installIcon(const char* size) {
        const fs::path theme = icons.path() / "hicolor";
        fs::create_directories(theme / size / "apps");
        fs::copy_file("/usr/share/icons/hicolor/index.theme", theme / "index.theme");
        fs::copy_file(fs::path(VISTREL_RENDERED_ICONS) / "hicolor" / size / "apps" / "vistrel.png",
                      theme / size / "apps" / "vistrel.png");
    }

    const TemporaryDirectory icons;

private:
    QStringList savedPaths_;
    QString savedTheme_;
};

TEST_F(TrayIconArtTest, TheInstalledThemeIconIsUsedByItsName) {
    if (!fs::exists("/usr/share/icons/hicolor/index.theme")) GTEST_SKIP() << "hicolor-icon-theme is not installed";
    installIcon("48x48");
    const QIcon icon = TrayIconArt::applicationIcon();
    EXPECT_EQ(icon.name(), QString::fromLatin1(TrayIconArt::themeIconName));
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

TEST_F(TrayIconArtTest, WithoutTheThemeIconABundledPictureStandsIn) {
    const QIcon icon = TrayIconArt::applicationIcon();
    EXPECT_TRUE(icon.name().isEmpty());
    EXPECT_FALSE(icon.pixmap(22, 22).isNull());
}

}  // namespace
}  // namespace vistrel::testing
