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

// Loads the language table from a copy of the test language files (tests/ui/kit/languages) in
// a temporary folder, with `language` in use; the copy lives until the process ends.
void UseTestLanguage(const QString& language);

// The layout names below ":/skin/xml" without ".ui", in name order.
QStringList SkinLayoutNames();

}  // namespace torvane::ui::test
