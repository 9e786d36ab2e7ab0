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

namespace {

// The text of key, or fallback where the language file has none.
QString TextOr(ui::TextSection& section, const std::string& key, const char* fallback) {
    const std::string& text = ui::LanguageTable::LookUp(section, key);
    return text.empty() ? QString(fallback) : QString::fromStdString(text);
}

}  // namespace

PlaceholderTexts PlaceholderWindowTexts() {
    ui::LanguageTable& table = ui::LanguageTable::Instance();
    ui::TextSection& messages = table.GetSection("Messages");
    ui::TextSection& window = table.GetSection("PlaceholderWnd");
    PlaceholderTexts texts;
    texts.productName = TextOr(messages, "MSG1209", "Quillon Torvane");
    texts.notice = TextOr(window, "TxtMainInfo",
                          "The recovery wizard of this window is still being built. Meanwhile "
                          "torvane-cli scans and recovers disks and disk images from the "
                          "command line.");
    texts.imagesHeading = TextOr(window, "TxtImagesHeading", "Disk images to scan:");
    return texts;
}

}  // namespace torvane::app
