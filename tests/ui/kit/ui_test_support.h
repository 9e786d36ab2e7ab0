#pragma once

#include <QString>
#include <QStringList>

namespace torvane::ui::test {

// Collects every Qt warning, critical and fatal message while it lives.
class WarningCollector {
  public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;
    const QStringList& Messages() const;
};

// Loads the language table from the language files in languageFolder and a copy of configFile
// in a temporary folder (a language change writes it), with `language` in use.
void UseLanguageFiles(const QString& configFile, const QString& languageFolder,
                      const QString& language);
// The same with the small test language files of tests/ui/kit/languages.
void UseTestLanguage(const QString& language);

// The layout names below ":/skin/xml" without ".ui", in name order.
QStringList SkinLayoutNames();

}  // namespace torvane::ui::test
