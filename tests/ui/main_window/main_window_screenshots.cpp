// Screenshots of the main window on every page, driven as a user would on a real image:
//   torvane_main_window_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE_NAME IMAGE
// with the texts of the shipped files DATA_DIR/config.ini and DATA_DIR/Languages. The pages:
// the start page with a mode hint, the disk page with the image selected, the disk page in
// image-creation mode, the file-type page, the results page after a scan with one category
// checked, and the assistant menu over the window. scripts/screenshots.sh runs it.
#include "main_window_driver.h"
#include "screen_shooter.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/assist_menu.h"
#include "ui/main_window/main_window.h"
#include "ui/results/results_page.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstdio>

namespace torvane::ui {
namespace {

using test::Shooter;

int Run(const QString& data, const QString& folder, const QString& language, const QString& scale,
        const QString& image) {
    test::UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
    QDir().mkpath(folder);
    QTemporaryDir work;
    Shooter shooter(folder, language + "-" + scale);
    test::MainWindowUnderTest under(work.path(), {image});
    CMainWnd& window = under.Window();

    window.Notify(
        {"onhot", "BtnDeepRecovery", window.FindControl("BtnDeepRecovery"), nullptr, 0, 0});
    shooter.Shoot(window, "MainWnd_Start");

    test::Click(window, "BtnCreateImageMode");
    shooter.Shoot(window, "MainWnd_CreateImage");

    // Deleted-file recovery: the quick scan.
    test::Click(window, "BtnDeletedRecovery");
    test::SelectEntry(window, window.Disks()->Entries().front());
    shooter.Shoot(window, "MainWnd_Disks");

    test::Click(window, "TabFileType");
    shooter.Shoot(window, "MainWnd_FileTypes");

    test::Click(window, "TabScan");
    if (!test::ScanToResults(window)) {
        shooter.Fail("the scan did not reach the results page");
        return 1;
    }
    test::CheckCategory(window, 0);
    shooter.Shoot(window, "MainWnd_Results");

    test::Click(window, "BtnAssist");
    if (auto* menu = window.findChild<AssistMenu*>()) {
        QTest::qWait(50);
        shooter.Shoot(window, "MainWnd_Menu", menu);
        menu->close();
    } else {
        shooter.Fail("the assistant menu did not open");
    }
    return shooter.Failures() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: torvane_main_window_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE "
                     "IMAGE\n");
        return 2;
    }
    return torvane::ui::Run(args[0], args[1], args[2], args[3], args[4]);
}
