// Hot-plug on real loop devices: attaching a partitioned image (losetup, partx -a) adds its disk
// and partition rows through the libudev watcher and the 5 s arrival timer; detaching removes
// them and destroys their entries with the engine of a scan, while image rows stay.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "disk_page_support.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"
#include "workflow/scan_session.h"

using namespace torvane;
using namespace torvane::ui;
using namespace torvane::ui::test;
namespace fs = std::filesystem;

namespace {

constexpr int kSettleMs = 9000;  // the 5 s timer, with room for a busy machine

// Whether another image than `image` is attached to the loop device now.
bool TakenByAnother(const QString& device, const fs::path& image) {
    const fs::path attribute =
        fs::path("/sys/block") / fs::path(device.toStdString()).filename() / "loop/backing_file";
    std::string backing;
    std::getline(std::ifstream(attribute), backing);
    return !backing.empty() && backing != image.string();
}

// Column 0 of the rows under the disk row of `device` ("Disk 3 (/dev/loop1)", not loop10).
QStringList PartitionRowsOf(const DiskList& list, const QString& device) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* disk = list.topLevelItem(i);
        if (disk->text(0).endsWith("(" + device + ")")) {
            for (int row = 0; row < disk->childCount(); ++row) {
                texts.append(disk->child(row)->text(0));
            }
        }
    }
    return texts;
}

bool HasDiskRow(const DiskList& list, const QString& device) {
    return RowTexts(list).filter("(" + device + ")").size() > 0;
}

// How many of `entries` were reported destroyed.
size_t CountDestroyed(const QSignalSpy& destroyed, const std::vector<DiskEntry*>& entries) {
    return std::count_if(destroyed.begin(), destroyed.end(), [&](const QList<QVariant>& signal) {
        const auto* entry = signal.at(0).value<DiskEntry*>();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    });
}

}  // namespace

class HotplugLoopTest : public QObject {
    Q_OBJECT
  private slots:
    void LoopDiskRowsComeAndGoWithTheDevice();
};

void HotplugLoopTest::LoopDiskRowsComeAndGoWithTheDevice() {
    std::string why;
    if (!torvane::testing::CanUseLoopDevices(&why)) {
        QSKIP(qPrintable(QString::fromStdString("no loop devices: " + why)));
    }
    torvane::testing::TempDir folder;
    const fs::path image = MakeTwoFatDisk(folder.path());
    if (image.empty()) {
        QSKIP("sfdisk or mkfs.fat is missing");
    }

    // Loop devices are internal disks; the page is asked to show all disks.
    const std::unique_ptr<QWidget> widget = LoadDiskPage();
    DiskSources sources(widget.get(), MakeUdevDeviceWatcher(), DiskSources::Options{"/", true});
    sources.FillDiskList(DiskSources::FillMode::kInitial);
    sources.AddImageFile(QString::fromStdString(image.string()));
    DiskList& list = *sources.List();
    QSignalSpy destroyed(&sources, &DiskSources::entryDestroyed);

    QString device;
    std::vector<DiskEntry*> loopEntries;
    {
        torvane::testing::LoopDevice loop(image);
        QVERIFY(loop.attached());
        device = QString::fromStdString(loop.path());
        QElapsedTimer clock;
        clock.start();
        const auto partitionsListed = [&] {
            const QStringList rows = PartitionRowsOf(list, device);
            return rows.size() == 2 && rows[0].endsWith(" TVPART1") && rows[1].endsWith(" TVPART2");
        };
        QTRY_VERIFY_WITH_TIMEOUT(partitionsListed(), kSettleMs);
        qInfo("loop rows appeared after %lld ms", static_cast<long long>(clock.elapsed()));
        QVERIFY(PartitionRowsOf(list, device)[0].contains(
            QString::fromStdString(loop.PartitionPath(1))));

        for (DiskEntry* entry : sources.Entries()) {
            if (entry->record && "/dev/" + entry->record->diskName == loop.path()) {
                loopEntries.push_back(entry);
            }
        }
        QCOMPARE(loopEntries.size(), size_t{2});
        // The entry of the first partition holds the session and engine of a scan. The engine
        // reads the partition through the image file, not the loop device: an open loop device
        // outlives its detach (and keeps its partition table readable) until its last user
        // closes it, where a pulled stick is gone at once; and this engine is closed only by the
        // removal under test.
        auto session = std::make_unique<workflow::ScanSession>();
        workflow::SessionOptions scan;
        scan.source = image.string() + "@1";
        scan.scanLogRoot = folder.path() / "logs";
        scan.sourceNumber = loopEntries[0]->Key();
        QVERIFY(session->Open(scan).ok());
        loopEntries[0]->session = std::move(session);
        QVERIFY(sources.EngineForDrive(loopEntries[0]->Key()) != nullptr);
        // A worker runs on the engine while the device goes: leaving the scope detaches it
        // (partx -d, losetup -d). Entries of other tests' loop devices may have gone before;
        // only what comes from here on counts.
        destroyed.clear();
        sources.SetWorkerRunning(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(sources.RefreshPending(DiskSources::kRemovalTimer), kSettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(!sources.RefreshPending(DiskSources::kRemovalTimer), kSettleMs);
    QCOMPARE(PartitionRowsOf(list, device).size(), 2);
    QVERIFY(sources.EngineForDrive(loopEntries[0]->Key()) != nullptr);
    QCOMPARE(CountDestroyed(destroyed, loopEntries), size_t{0});

    // The removal applies once the worker has ended (unless another test has meanwhile taken
    // the free device for an image of its own).
    sources.SetWorkerRunning(false);
    QVERIFY(!HasDiskRow(list, device) || TakenByAnother(device, image));
    QCOMPARE(CountDestroyed(destroyed, loopEntries), loopEntries.size());
    QVERIFY(sources.EntriesWithEngine().empty());
    QCOMPARE(list.FindNode("ImageFile")->childCount(), 1);
}

QTEST_MAIN(HotplugLoopTest)
#include "hotplug_loop_test.moc"
