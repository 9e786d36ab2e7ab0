// Hot-plug on real loop devices: attaching a partitioned image (losetup, partx -a) adds its disk
// and partition rows through the libudev watcher and the 5 s arrival timer; detaching removes
// them and destroys their entries with the engine of a scan, while image rows stay.
#include <QElapsedTimer>
#include <QRegularExpression>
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

constexpr uint64_t kDiskSectors = 32768;  // 16 MiB
constexpr uint64_t kFirstStart = 2048;
constexpr uint64_t kFirstSectors = 12288;
constexpr uint64_t kSecondStart = kFirstStart + kFirstSectors;
constexpr uint64_t kSecondSectors = 16384;
constexpr int kSettleMs = 9000;  // the 5 s timer, with room for a busy machine

bool Run(const std::vector<std::string>& argv, const fs::path& input = "/dev/null") {
    return torvane::testing::RunCommand(argv, input).exitCode == 0;
}

// An MBR disk image with two FAT volumes made by sfdisk and mkfs.fat; empty on failure.
fs::path MakeTwoFatDisk(const fs::path& folder) {
    const fs::path disk = folder / "two-fat.img";
    const fs::path script = folder / "two-fat.sfdisk";
    std::ofstream(script) << "label: dos\n"
                          << "start=" << kFirstStart << ", size=" << kFirstSectors << ", type=e\n"
                          << "start=" << kSecondStart << ", size=" << kSecondSectors
                          << ", type=e\n";
    std::ofstream(disk).close();
    fs::resize_file(disk, kDiskSectors * 512);
    bool built = Run({"sfdisk", "--quiet", disk.string()}, script);
    int index = 0;
    for (const auto& [start, sectors] :
         {std::pair{kFirstStart, kFirstSectors}, std::pair{kSecondStart, kSecondSectors}}) {
        const fs::path volume = folder / ("volume" + std::to_string(++index) + ".img");
        built = built &&
                Run({"mkfs.fat", "-n", "TVPART" + std::to_string(index), "-C", volume.string(),
                     std::to_string(sectors / 2)}) &&
                torvane::testing::WriteVolumeAt(disk, start, volume);
    }
    return built ? disk : fs::path();
}

// Whether the loop device still reads from `image`.
bool BacksFile(const QString& device, const fs::path& image) {
    const fs::path attribute =
        fs::path("/sys/block") / fs::path(device.toStdString()).filename() / "loop/backing_file";
    std::string backing;
    std::getline(std::ifstream(attribute), backing);
    return backing == image.string();
}

// Rows naming the device ("/dev/loop1", not "/dev/loop10") or, with `partitions`, only its
// partitions.
QStringList RowsNaming(const DiskList& list, const QString& device, bool partitions = false) {
    const QRegularExpression name(QRegularExpression::escape(device) +
                                  (partitions ? "p\\d+\\b" : "(p\\d+)?\\b"));
    return RowTexts(list).filter(name);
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
        const QString first = QString::fromStdString(loop.PartitionPath(1));
        const QString second = QString::fromStdString(loop.PartitionPath(2));
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            RowsNaming(list, first).size() == 1 && RowsNaming(list, second).size() == 1, kSettleMs);
        qInfo("loop rows appeared after %lld ms", static_cast<long long>(clock.elapsed()));
        const QStringList rows = RowsNaming(list, device);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith("Disk "), qPrintable(rows[0]));
        QVERIFY(rows[1].endsWith(first + " TVPART1"));
        QVERIFY(rows[2].endsWith(second + " TVPART2"));

        // A scan of the first partition leaves its session and engine in the entry.
        for (DiskEntry* entry : sources.Entries()) {
            if (entry->record && "/dev/" + entry->record->diskName == loop.path()) {
                loopEntries.push_back(entry);
            }
        }
        QCOMPARE(loopEntries.size(), size_t{2});
        auto session = std::make_unique<workflow::ScanSession>();
        workflow::SessionOptions scan;
        // The engine reads the first partition through the image file, not the loop device: an
        // open loop device outlives its detach (and keeps its partition table readable) until
        // its last user closes it, and this engine is closed only by the removal under test.
        scan.source = image.string() + "@1";
        scan.scanLogRoot = folder.path() / "logs";
        scan.sourceNumber = loopEntries[0]->Key();
        const workflow::OpenResult opened = session->Open(scan);
        QVERIFY2(opened.ok(), scan.source.c_str());
        loopEntries[0]->session = std::move(session);
        QVERIFY(sources.EngineForDrive(loopEntries[0]->Key()) != nullptr);
        // A worker runs on the engine while the device goes: leaving the scope detaches it
        // (partx -d, losetup -d).
        // Entries of other tests' loop devices may have gone before; only what comes counts.
        destroyed.clear();
        sources.SetWorkerRunning(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(sources.RefreshPending(DiskSources::kRemovalTimer), kSettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(!sources.RefreshPending(DiskSources::kRemovalTimer), kSettleMs);
    QCOMPARE(RowsNaming(list, device, true).size(), 2);
    QVERIFY(sources.EngineForDrive(loopEntries[0]->Key()) != nullptr);
    QCOMPARE(CountDestroyed(destroyed, loopEntries), size_t{0});
    // The removal applies once the worker has ended.
    sources.SetWorkerRunning(false);
    QVERIFY(RowsNaming(list, device, true).isEmpty());
    QCOMPARE(CountDestroyed(destroyed, loopEntries), loopEntries.size());
    QVERIFY(sources.EntriesWithEngine().empty());
    // Closing the engine released the device; its last row goes with it (unless another test
    // has taken the free device meanwhile).
    QTRY_VERIFY_WITH_TIMEOUT(RowsNaming(list, device).isEmpty() || !BacksFile(device, image),
                             kSettleMs);
    QCOMPARE(list.FindNode("ImageFile")->childCount(), 1);
}

QTEST_MAIN(HotplugLoopTest)
#include "hotplug_loop_test.moc"
