// Screenshots of image creation over the main window, driven as a user would:
//   torvane_create_image_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE_NAME
// The pop-up mid-copy (held there by its cancel question, which is then answered yes) and the
// question whether to scan the finished image. The disk is a sparse file under a fake system
// root, so no device is needed. scripts/screenshots.sh runs it.
#include "disk/fake_disk_tree.h"
#include "main_window_driver.h"
#include "screen_shooter.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/main_window.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/create_image_process_wnd.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// A large first partition that copies for seconds, a small second one that is done at once.
constexpr uint64_t kLargeStart = 2048;
constexpr uint64_t kLargeSectors = 2048 * kMiB / 512;
constexpr uint64_t kSmallStart = kLargeStart + kLargeSectors;
constexpr uint64_t kSmallSectors = kMiB / 512;

// Calls `box` on each message box once, and `popup` on the image pop-up once it is an eighth
// done.
class Steps : public QObject {
  public:
    Steps(std::function<void(CMessageBox&)> box, std::function<void(CCreateImageProcessWnd&)> popup)
        : box_(std::move(box)), popup_(std::move(popup)) {
        connect(&poll_, &QTimer::timeout, this, &Steps::Poll);
        poll_.start(10);
    }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<CMessageBox*>(modal);
            box != nullptr && box->isVisible() && !box->property("shot").toBool()) {
            box->setProperty("shot", true);
            box_(*box);
            return;
        }
        auto* popup = qobject_cast<CCreateImageProcessWnd*>(modal);
        auto* bar = popup != nullptr ? popup->FindControl<QProgressBar>("progress") : nullptr;
        if (popup_ && bar != nullptr && bar->value() >= 12) {
            auto step = std::move(popup_);
            popup_ = nullptr;
            step(*popup);
        }
    }

    QTimer poll_;
    std::function<void(CMessageBox&)> box_;
    std::function<void(CCreateImageProcessWnd&)> popup_;
};

DiskEntry* EntryAt(CMainWnd& window, uint64_t startSector) {
    for (DiskEntry* entry : window.Disks()->Entries()) {
        if (entry->record && entry->record->startSector == startSector) {
            return entry;
        }
    }
    return nullptr;
}

int Run(const QString& data, const QString& folder, const QString& language, const QString& scale) {
    test::UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
    QDir().mkpath(folder);
    const QString suffix = language + "-" + scale;
    testing::FakeDiskTree tree;
    tree.AddDisk("sdb", kSmallStart + kSmallSectors + 2048);
    tree.AddPartition("sdb", "sdb1", 1, kLargeStart, kLargeSectors);
    tree.AddPartition("sdb", "sdb2", 2, kSmallStart, kSmallSectors);
    const fs::path disk = tree.root() / "dev/sdb";
    std::ofstream(disk).close();
    fs::resize_file(disk, (kSmallStart + kSmallSectors + 2048) * 512);

    QTemporaryDir work;
    test::MainWindowUnderTest under(work.path(), {}, tree.root());
    CMainWnd& window = under.Window();
    test::Click(window, "BtnCreateImageMode");
    test::Shooter shooter(folder, suffix);
    int shots = 0;

    // Mid-copy: the cancel question holds the copy; the pop-up is shot without it, then the
    // question is answered yes and the note that the image was deleted taken.
    {
        CCreateImageProcessWnd* copying = nullptr;
        Steps cancel(
            [&](CMessageBox& box) {
                if (copying != nullptr) {
                    shooter.Shoot(window, "CreateImageWnd_MidCopy", copying);
                    ++shots;
                    copying = nullptr;
                }
                box.FindControl<QPushButton>("okbtn")->click();
            },
            [&](CCreateImageProcessWnd& popup) {
                copying = &popup;
                // Later: the question it opens must meet the next poll.
                QTimer::singleShot(
                    0, &popup, [&popup] { popup.FindControl<QPushButton>("cancelbtn")->click(); });
            });
        if (DiskEntry* large = EntryAt(window, kLargeStart)) {
            test::SelectEntry(window, large);
            test::FileDialogAnswers dialogs({work.path() + "/cancelled.img"});
            test::Click(window, "BtnCreateImage");
        }
    }

    // The question after a finished copy; answered no.
    Steps question(
        [&](CMessageBox& box) {
            shooter.Shoot(window, "CreateImageWnd_ScanQuestion", &box);
            ++shots;
            box.FindControl<QPushButton>("cancelbtn")->click();
        },
        nullptr);
    if (DiskEntry* small = EntryAt(window, kSmallStart)) {
        test::SelectEntry(window, small);
        test::FileDialogAnswers dialogs({work.path() + "/done.img"});
        test::Click(window, "BtnCreateImage");
    }
    if (shots != 2) {
        std::fprintf(stderr, "image creation: %d of 2 screenshots taken\n", shots);
        return 1;
    }
    return shooter.Failures() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: torvane_create_image_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE\n");
        return 2;
    }
    return torvane::ui::Run(args[0], args[1], args[2], args[3]);
}
