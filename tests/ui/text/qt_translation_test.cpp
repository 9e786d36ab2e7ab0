#include "ui/text/qt_translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "support/temp_dir.h"
#include "ui/text/language_table.h"

namespace torvane::ui {
namespace {

TEST(QtTranslation, QtsOwnTextsFollowTheLocaleOfTheLanguageFile) {
    int argc = 1;
    char name[] = "torvane_ui_text_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::filesystem::path shipped = std::filesystem::path(TORVANE_SOURCE_DIR) / "data";
    testing::TempDir dir;
    std::filesystem::copy_file(shipped / "config.ini", dir / "config.ini");
    LanguageTable::Reset(dir / "config.ini", shipped / "Languages");
    LanguageTable& table = LanguageTable::Instance();
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };

    EXPECT_EQ(LanguageLocale(table), "en");
    table.SetLanguage("Deutsch");
    ASSERT_EQ(LanguageLocale(table), "de");
    ASSERT_TRUE(InstallQtTranslation(LanguageLocale(table)));
    EXPECT_EQ(cancel(), "Abbrechen");

    // Each call replaces the translation installed before; without one Qt speaks English.
    EXPECT_FALSE(InstallQtTranslation("xx"));
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_TRUE(InstallQtTranslation("de_AT"));  // falls back to "de"
    EXPECT_EQ(cancel(), "Abbrechen");
    EXPECT_FALSE(InstallQtTranslation(""));
    EXPECT_EQ(cancel(), "Cancel");
}

}  // namespace
}  // namespace torvane::ui
