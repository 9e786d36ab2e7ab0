#include "ui/text/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "ui/text/language_table.h"

namespace torvane::ui {

std::string LanguageLocale(LanguageTable& table) {
    return LanguageTable::LookUp(table.GetSection("Language"), "locale");
}

bool InstallQtTranslation(const std::string& locale) {
    // One translator at a time: the one of the language chosen last.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (locale.empty() || QCoreApplication::instance() == nullptr)
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QString::fromStdString(locale)), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = std::move(translator);
    return true;
}

}  // namespace torvane::ui
