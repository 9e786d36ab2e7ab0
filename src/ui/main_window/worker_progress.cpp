#include "ui/main_window/worker_progress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPushButton>

#include <thread>

namespace torvane::ui {

WorkerProgress::WorkerProgress(QWidget* owner, const QString& title) : QProgressDialog(owner) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setRange(0, 100);
    setValue(0);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumWidth(450);
    // The dialog's own Cancel hides it at once; here it only asks the worker to stop.
    // (QProgressDialog connects the two by their names.)
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, &WorkerProgress::AskToStop);
}

void WorkerProgress::Run(const std::function<void()>& work) {
    show();
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&work, &loop, &done] {
        work();
        done.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The program quitting ends every event loop; the worker is asked to stop before the wait.
    if (!done.load()) {
        AskToStop();
    }
    worker.join();
    hide();
}

void WorkerProgress::ReportPercent(int percent) {
    if (lastPercent_.exchange(percent) == percent) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, percent] { setValue(percent); }, Qt::QueuedConnection);
}

void WorkerProgress::ReportText(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { setLabelText(text); }, Qt::QueuedConnection);
}

void WorkerProgress::reject() {
    AskToStop();
}

void WorkerProgress::closeEvent(QCloseEvent* event) {
    AskToStop();
    event->ignore();
}

void WorkerProgress::AskToStop() {
    cancelled_.store(true, std::memory_order_relaxed);
    if (QPushButton* button = findChild<QPushButton*>()) {
        button->setEnabled(false);
    }
}

}  // namespace torvane::ui
