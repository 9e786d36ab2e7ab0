// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does (players stopped,
// preview file removed) instead of killing it on the spot: a session logout sends SIGTERM.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace torvane::app {

class QuitSignals : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers; from then on such a signal quits the running QApplication.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace torvane::app
