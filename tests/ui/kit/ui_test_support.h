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

// The layout names below ":/skin/xml" without ".ui", in name order.
QStringList SkinLayoutNames();

}  // namespace torvane::ui::test
