// Screenshots of the scan, search and recover pop-ups over the main window, each held while it
// works and at the end of its work, on a real image:
//   torvane_popup_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE_NAME IMAGE
// The scan is deep (the sweep's sector counters show); the recovery copies the pictures and one
// text file whose category folder cannot be made, and is shot at its end with the detail list
// open. scripts/screenshots.sh runs it.
#include "main_window_driver.h"
#include "screen_shooter.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/list_ex.h"
#include "ui/popups/recover_process_wnd.h"
#include "ui/popups/scan_process_wnd.h"
#include "ui/popups/search_process_wnd.h"
#include "ui/results/file_list_model.h"
#include "ui/results/results_page.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>

namespace torvane::ui {
namespace {

using test::ActivePopup;
using test::Poller;
using test::Shooter;
using test::WorkerHold;

template <class Kind>
bool IsKind(const ProcessPopup& popup) {
    return dynamic_cast<const Kind*>(&popup) != nullptr;
}

// Shoots the pop-up of `Kind` at each stop of `hold`, named by `names`, then lets it go on.
template <class Kind>
Poller ShootAtStops(Shooter& shots, WorkerHold& hold, QStringList names) {
    return Poller([&shots, &hold, names] {
        auto* popup = ActivePopup<Kind>();
        if (popup == nullptr || !hold.Held()) {
            return false;
        }
        shots.Shoot(*popup, names[hold.HeldAt() - 1]);
        const bool last = hold.HeldAt() == names.size();
        hold.Release();
        return last;
    });
}

int Run(const QString& data, const QString& folder, const QString& language, const QString& scale,
        const QString& image) {
    test::UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
    QDir().mkpath(folder);
    QTemporaryDir work;
    Shooter shots(folder, language + "-" + scale);
    test::MainWindowUnderTest under(work.path(), {image});
    CMainWnd& window = under.Window();
    test::Click(window, "BtnDeepRecovery");
    test::SelectEntry(window, window.Disks()->Entries().front());

    {
        WorkerHold scanHold(std::vector<WorkerHold::Stop>{
            [](const ProcessPopup& popup) {
                const auto* scan = dynamic_cast<const CScanProcessWnd*>(&popup);
                return scan != nullptr && scan->LastStep().total != 0 &&
                       scan->LastStep().done * 3 >= scan->LastStep().total;
            },
            [](const ProcessPopup& popup) {
                const auto* scan = dynamic_cast<const CScanProcessWnd*>(&popup);
                return scan != nullptr && scan->LastStep().percent >= 99;
            }});
        const Poller scanShots = ShootAtStops<CScanProcessWnd>(
            shots, scanHold, {"ScanProcessWnd_Working", "ScanProcessWnd_Finished"});
        test::Click(window, "BtnScan");
        if (!scanShots.Done()) {
            shots.Fail("the scan pop-up was not shot");
        }
    }
    {
        WorkerHold searchHold(std::vector<WorkerHold::Stop>{
            [](const ProcessPopup& popup) {
                const auto* search = dynamic_cast<const CSearchProcessWnd*>(&popup);
                return search != nullptr && search->LastPercent() > 0;
            },
            [](const ProcessPopup& popup) {
                const auto* search = dynamic_cast<const CSearchProcessWnd*>(&popup);
                return search != nullptr && search->LastPercent() >= 100;
            }});
        const Poller searchShots = ShootAtStops<CSearchProcessWnd>(
            shots, searchHold, {"SearchProcessWnd_Working", "SearchProcessWnd_Finished"});
        if (!QTest::qWaitFor([&] { return window.CurrentPage() == kResultsPage; }, 60000)) {
            shots.Fail("the search did not reach the results page");
            return 1;
        }
        if (!searchShots.Done()) {
            shots.Fail("the search pop-up was not shot");
        }
    }

    // The pictures and one text file, whose category folder is taken by a file.
    ResultsPage& results = *window.Results();
    test::CheckCategory(window, 0);
    results.TypeTree()->setCurrentItem(results.NodeItem("txt"));
    FileListModel& model = *results.ListModel();
    model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QTemporaryDir target;
    std::ofstream(QDir(target.path()).filePath("document").toStdString()) << "in the way";
    test::FileDialogAnswer choice(target.path());
    int copies = 0;
    WorkerHold recoverHold([&copies](const ProcessPopup& popup) {
        // Some files in: the counters and the file being copied show.
        return IsKind<CRecoverProcessWnd>(popup) && ++copies == 4;
    });
    const Poller working =
        ShootAtStops<CRecoverProcessWnd>(shots, recoverHold, {"RecoverProcessWnd_Working"});
    const Poller finished([&] {
        auto* popup = ActivePopup<CRecoverProcessWnd>();
        if (popup == nullptr || !popup->FindControl("FinishBtn")->isVisible()) {
            return false;
        }
        popup->FindControl<QPushButton>("DetailBtn")->click();
        shots.Shoot(*popup, "RecoverProcessWnd_Finished");
        popup->FindControl<QPushButton>("FinishBtn")->click();
        return true;
    });
    test::Click(window, "BtnRecover");
    if (!working.Done() || !finished.Done()) {
        shots.Fail("the recover pop-up was not shot");
    }
    return shots.Failures() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: torvane_popup_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE IMAGE\n");
        return 2;
    }
    return torvane::ui::Run(args[0], args[1], args[2], args[3], args[4]);
}
