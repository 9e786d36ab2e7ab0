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

PlaceholderTexts PlaceholderWindowTexts() {
    PlaceholderTexts texts;
    ui::TextSection& messages = ui::LanguageTable::Instance().GetSection("Messages");
    const std::string& productName = ui::LanguageTable::LookUp(messages, "MSG1209");
    texts.productName =
        productName.empty() ? QString("Quillon Torvane") : QString::fromStdString(productName);
    texts.notice =
        "The recovery wizard of this window is still being built. Meanwhile torvane-cli "
        "scans and recovers disks and disk images from the command line.";
    texts.imagesHeading = "Disk images to scan:";
    return texts;
}

}  // namespace torvane::app
