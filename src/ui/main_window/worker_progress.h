// A long step of the wizard (scan, search, recovery) on a worker thread, with a modal progress
// window on the user-interface thread that stays responsive: the worker reports through queued
// calls, Cancel raises a flag the worker polls, and the window closes only after the worker has
// returned, so nothing it uses goes away under it.
#pragma once

#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <functional>

namespace torvane::ui {

class WorkerProgress : public QProgressDialog {
    Q_OBJECT
  public:
    WorkerProgress(QWidget* owner, const QString& title);

    // Runs `work` on its own thread while the window shows modally; returns once `work` has
    // returned. The window's thread keeps handling events meanwhile.
    void Run(const std::function<void()>& work);

    // From any thread. Repeated values are not sent again.
    void ReportPercent(int percent);
    void ReportText(const QString& text);
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  public slots:
    // Escape and the window's close button ask the worker to stop, as Cancel does; the window
    // stays until the worker has stopped.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void AskToStop();
    std::atomic<bool> cancelled_{false};
    std::atomic<int> lastPercent_{-1};
};

}  // namespace torvane::ui
