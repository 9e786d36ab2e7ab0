#include "app/app_texts.h"

#include <string>

#include "app/test_hooks.h"
#include "ui/text/language_files.h"
#include "ui/text/language_table.h"
#include "ui/text/qt_translation.h"

namespace torvane::app {

void LoadTexts() {
    const ui::LanguageFiles files = ui::DefaultLanguageFiles();
    ui::LanguageTable::Reset(files.configFile, files.languageFolder);
    ui::LanguageTable& table = ui::LanguageTable::Instance();
    const bool translated = ui::InstallQtTranslation(ui::LanguageLocale(table));
    TestLog("language " + table.CurrentLanguage() + " from " + files.configFile.string() +
            (translated ? " with Qt translation" : ""));
}

}  // namespace torvane::app
