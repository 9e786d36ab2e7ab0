// Screenshots for the screenshot drivers: each picture saved as NAME-SUFFIX.png in one folder,
// failures counted so the driver can end with a non-zero status.
#pragma once

#include <QString>

class QWidget;

namespace torvane::ui::test {

class Shooter {
  public:
    // `suffix` tells language and scale apart ("English-2x").
    Shooter(QString folder, QString suffix);

    // Saves `window`, with `over` (a pop-up or menu, a window of its own) painted where it
    // stands on the screen. Lets pending paints happen first.
    void Shoot(QWidget& window, const QString& name, QWidget* over = nullptr);
    void Fail(const char* what);
    int Failures() const { return failures_; }

  private:
    QString folder_;
    QString suffix_;
    int failures_ = 0;
};

}  // namespace torvane::ui::test
