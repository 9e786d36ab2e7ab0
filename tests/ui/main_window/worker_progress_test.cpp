// The progress window of a worker step: the window's thread keeps handling events while the
// worker runs, the worker's reports reach the bar and the label, and Cancel (also Escape) asks
// the worker to stop without closing the window before the worker has returned.
#include "ui/main_window/worker_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace torvane::ui {

class WorkerProgressTest : public QObject {
    Q_OBJECT
  private slots:
    void reportsArriveWhileTheWindowThreadRuns() {
        WorkerProgress progress(nullptr, "Step");
        std::atomic<bool> release{false};
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            if (progress.findChild<QProgressBar*>()->value() == 40 &&
                progress.findChild<QLabel*>()->text() == "half way") {
                release = true;
            }
        });
        tick.start(5);
        progress.Run([&] {
            progress.ReportText("half way");
            progress.ReportPercent(40);
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QVERIFY(ticks > 0);
        QVERIFY(!progress.Cancelled());
        QVERIFY(!progress.isVisible());
    }

    void cancelAsksTheWorkerToStopAndTheWindowWaitsForIt_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAsksTheWorkerToStopAndTheWindowWaitsForIt() {
        QFETCH(bool, escape);
        WorkerProgress progress(nullptr, "Step");
        bool visibleAfterCancel = false;
        QTimer::singleShot(20, [&] {
            if (escape) {
                QTest::keyClick(&progress, Qt::Key_Escape);
            } else {
                progress.findChild<QPushButton*>()->click();
            }
            visibleAfterCancel = progress.isVisible();
        });
        bool sawCancel = false;
        progress.Run([&] {
            while (!progress.Cancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            sawCancel = true;
            // The worker still finishing: the window stays meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        QVERIFY(sawCancel);
        QVERIFY(visibleAfterCancel);
        QVERIFY(!progress.findChild<QPushButton*>()->isEnabled());
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::WorkerProgressTest)
#include "worker_progress_test.moc"
