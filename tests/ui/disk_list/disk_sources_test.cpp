// The disk page's rows and entries over a fake sysfs tree and real image files: image numbers,
// the information panel, the automatic selection, hot-plug through the refresh timers, and
// removals held back while a worker runs.
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "disk/fake_disk_tree.h"
#include "disk_page_support.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"
#include "ui/disk_list/disk_page_layout.h"
#include "ui/kit/image_string.h"
#include "ui_test_support.h"

using namespace torvane;
using namespace torvane::ui;
using namespace torvane::ui::test;
using testing::FakeDiskTree;

namespace {

constexpr uint64_t kCylinder = 255 * 63;
constexpr const char* kUsbPath = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/";
constexpr const char* kSataPath =
    "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/";

// An internal disk with one NTFS volume.
void AddInternalDisk(FakeDiskTree& tree) {
    tree.AddDisk("sda", kCylinder * 40, std::string(kSataPath) + "sda")
        .AddPartition("sda", "sda1", 1, 2048, kCylinder * 40 - 2048)
        .SetProbe("sda1", {{"TYPE", "ntfs"}, {"LABEL", "System"}, {"PART_ENTRY_TYPE", "0x7"}});
}

// A USB stick: a FAT32 volume, an exFAT volume, then an unpartitioned gap at the end.
void AddStick(FakeDiskTree& tree, const std::string& name) {
    const uint64_t size = kCylinder * 64;
    tree.AddDisk(name, size, std::string(kUsbPath) + name)
        .AddPartition(name, name + "1", 1, 2048, kCylinder * 20)
        .SetProbe(name + "1", {{"TYPE", "vfat"},
                               {"VERSION", "FAT32"},
                               {"LABEL", "STICK"},
                               {"PART_ENTRY_TYPE", "0xc"}})
        .AddPartition(name, name + "2", 2, 2048 + kCylinder * 20, kCylinder * 20)
        .SetProbe(name + "2", {{"TYPE", "exfat"}, {"PART_ENTRY_TYPE", "0x7"}});
}

// A real FAT image of `kib` KiB made by mkfs.fat.
std::filesystem::path MakeFatImage(const std::filesystem::path& folder, const std::string& name,
                                   int kib) {
    const std::filesystem::path image = folder / name;
    const auto made =
        torvane::testing::RunCommand({"mkfs.fat", "-C", image.string(), std::to_string(kib)});
    return made.exitCode == 0 ? image : std::filesystem::path();
}

struct Page {
    explicit Page(const FakeDiskTree& tree, bool showAll = false, int delayMs = 20)
        : widget(LoadDiskPage()), root((tree.root() / "dev").string() + "/") {
        auto hand = std::make_unique<HandWatcher>();
        watcher = hand.get();
        DiskSources::Tuning tuning;
        tuning.prober = testing::MakeFakeProber(tree.root());
        tuning.refreshDelayMs = delayMs;
        sources = std::make_unique<DiskSources>(widget.get(), std::move(hand),
                                                DiskSources::Options{tree.root(), showAll}, tuning);
        sources->FillDiskList(DiskSources::FillMode::kInitial);
    }
    DiskList& list() const { return *sources->List(); }
    QString dev(const std::string& node) const { return QString::fromStdString(root + node); }

    std::unique_ptr<QWidget> widget;
    std::string root;
    HandWatcher* watcher = nullptr;
    std::unique_ptr<DiskSources> sources;
};

}  // namespace

class DiskSourcesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void TheLayoutHoldsWhatTheCodeLooksUp();
    void ExternalDisksGetADiskRowAndPartitionRowsInListOrder();
    void ShowAllDisksAddsAndTakesBackInternalDisks();
    void TheTypeColumnSaysWhatIsKnown_data();
    void TheTypeColumnSaysWhatIsKnown();
    void ImagesAreNumberedFrom1001UnderOneGroupRow();
    void TheInformationPanelShowsThePartitionOrTheImage();
    void AWholeDiskImageShowsItsPartitions();
    void SelectFirstPartition_data();
    void SelectFirstPartition();
    void ImageRowsHideInImageCreationModeAndComeBack();
    void DeviceEventsRefreshAfterTheDelayOnce();
    void APendingTimerIsNotRestarted();
    void KeysStayUniqueWhenPositionsShift();
    void RemovalsWaitForTheWorker();
    void SelectedRowOperations();

  private:
    testing::TempDir* files_ = nullptr;
};

void DiskSourcesTest::initTestCase() {
    files_ = new testing::TempDir();
}

void DiskSourcesTest::TheLayoutHoldsWhatTheCodeLooksUp() {
    const WarningCollector warnings;
    const std::unique_ptr<QWidget> page = LoadDiskPage();
    QVERIFY(page != nullptr);
    QVERIFY2(warnings.Messages().isEmpty(), qPrintable(warnings.Messages().join('\n')));
    for (const char* name : kDiskPageControls) {
        QVERIFY2(page->findChild<QWidget*>(name) != nullptr, name);
    }
    QVERIFY(page->findChild<DiskList*>(kDiskListName) != nullptr);
    for (int i = 1; i <= kDiskInfoLabelCount; ++i) {
        QVERIFY(page->findChild<QLabel*>(QString::fromLatin1(kDiskInfoLabelPattern).arg(i)));
    }
    for (const char* picture : {"DiskPage/removable_drive.png", "DiskPage/drive_usb.png",
                                "DiskPage/image_files.png", "DiskPage/image_file.png"}) {
        QVERIFY2(!LoadSkinPixmap(picture, 1.0).isNull(), picture);
        QVERIFY2(!LoadSkinPixmap(picture, 2.0).isNull(), picture);
    }
}

void DiskSourcesTest::ExternalDisksGetADiskRowAndPartitionRowsInListOrder() {
    FakeDiskTree tree;
    AddInternalDisk(tree);
    AddStick(tree, "sdb");
    Page page(tree);
    // Linux volumes have no letters: each row names its node; the gap names its list place
    // (sda1 is 1, the stick's records 2, 3 and 4).
    QCOMPARE(RowTexts(page.list()), (QStringList{
                                        "Disk 2 (" + page.dev("sdb") + ")",
                                        "  " + page.dev("sdb1") + " STICK",
                                        "  " + page.dev("sdb2"),
                                        "  4:",
                                    }));
    QTreeWidgetItem* fat = page.list().Rows()[1];
    QCOMPARE(fat->text(1), QString("FAT32"));
    QCOMPARE(fat->text(2), QString("156.88 MB"));
    QCOMPARE(fat->data(0, DiskList::kImageRole).toString(),
             QString("file='DiskPage/drive_usb.png' dest='28,0,50,24'"));
    const std::vector<DiskEntry*> entries = page.sources->Entries();
    QCOMPARE(entries.size(), size_t{3});
    QCOMPARE(entries[0]->Key(), uint16_t{2});
    QCOMPARE(entries[0]->Source(), "disk:1:2048:" + std::to_string(kCylinder * 20));
    QVERIFY(!entries[0]->IsImage());
    QVERIFY(page.list().selectedItems().isEmpty());
}

void DiskSourcesTest::TheTypeColumnSaysWhatIsKnown_data() {
    QTest::addColumn<QStringList>("probe");  // KEY=value lines; none: the node cannot be read
    QTest::addColumn<QString>("type");
    QTest::newRow("file system") << QStringList{"TYPE=vfat", "VERSION=FAT32", "PART_ENTRY_TYPE=0xc"}
                                 << "FAT32";
    QTest::newRow("partition type only") << QStringList{"PART_ENTRY_TYPE=0x83"} << "Linux";
    QTest::newRow("unreadable") << QStringList{} << "(cannot be opened)";
}

void DiskSourcesTest::TheTypeColumnSaysWhatIsKnown() {
    QFETCH(QStringList, probe);
    QFETCH(QString, type);
    FakeDiskTree tree;
    tree.AddDisk("sdb", kCylinder * 20, std::string(kUsbPath) + "sdb")
        .AddPartition("sdb", "sdb1", 1, 2048, kCylinder * 20 - 2048);
    if (!probe.isEmpty()) {
        std::map<std::string, std::string> values;
        for (const QString& line : probe) {
            values[line.section('=', 0, 0).toStdString()] = line.section('=', 1).toStdString();
        }
        tree.SetProbe("sdb1", values);
    }
    Page page(tree);
    QTreeWidgetItem* row = page.list().Rows().at(1);
    QCOMPARE(row->text(1), type);
    page.list().setCurrentItem(row);
    page.sources->ShowDiskInformation();
    QCOMPARE(InfoTexts(*page.widget)[2], "File system: " + type);
}

void DiskSourcesTest::ShowAllDisksAddsAndTakesBackInternalDisks() {
    FakeDiskTree tree;
    AddInternalDisk(tree);
    AddStick(tree, "sdb");
    Page page(tree);
    page.sources->AddImageFile("/nowhere/a.img");
    QSignalSpy destroyed(page.sources.get(), &DiskSources::entryDestroyed);

    page.sources->SetShowAllDisks(true);
    QStringList rows = RowTexts(page.list());
    QCOMPARE(rows.size(), 8);
    QVERIFY(rows.contains("Disk 1 (" + page.dev("sda") + ")"));
    QVERIFY(rows.contains("  " + page.dev("sda1") + " System"));
    QCOMPARE(destroyed.count(), 0);

    page.sources->SetShowAllDisks(false);
    rows = RowTexts(page.list());
    QCOMPARE(rows.size(), 6);
    QVERIFY(!rows.contains("Disk 1 (" + page.dev("sda") + ")"));
    QVERIFY(rows.contains("  a.img"));
    QCOMPARE(destroyed.count(), 1);
}

void DiskSourcesTest::ImagesAreNumberedFrom1001UnderOneGroupRow() {
    FakeDiskTree tree;
    Page page(tree);
    const std::filesystem::path a = MakeFatImage(files_->path(), "a.img", 1024);
    const std::filesystem::path b = MakeFatImage(files_->path(), "b.img", 2048);
    QVERIFY(!a.empty() && !b.empty());
    for (const auto& image : {a, b, a}) {
        page.sources->AddImageFile(QString::fromStdString(image.string()));
    }
    QCOMPARE(RowTexts(page.list()), (QStringList{"Image File", "  a.img", "  b.img", "  a.img"}));
    QTreeWidgetItem* group = page.list().FindNode("ImageFile");
    QVERIFY(group != nullptr);
    QCOMPARE(group->childCount(), 3);
    QCOMPARE(group->child(1)->text(2), QString("2.00 MB"));
    QCOMPARE(group->child(0)->data(0, DiskList::kImageRole).toString(),
             QString("file='DiskPage/image_file.png' dest='26,0,50,24'"));

    std::vector<uint16_t> numbers;
    for (const DiskEntry* entry : page.sources->Entries()) {
        QVERIFY(entry->IsImage());
        QVERIFY(!entry->record.has_value());
        numbers.push_back(entry->Key());
    }
    QCOMPARE(numbers, (std::vector<uint16_t>{1001, 1002, 1003}));
    QCOMPARE(page.sources->Entries()[2]->Source(), a.string());
    // No row was selected, and no entry has an engine before a scan.
    QVERIFY(page.list().selectedItems().isEmpty());
    QVERIFY(page.sources->EngineForDrive(1001) == nullptr);
    QVERIFY(page.sources->FirstEntryWithEngine() == nullptr);
}

void DiskSourcesTest::TheInformationPanelShowsThePartitionOrTheImage() {
    FakeDiskTree tree;
    AddStick(tree, "sdb");
    tree.AddMount("sdb1", "/media/stick", "vfat");
    Page page(tree);
    const std::filesystem::path image = MakeFatImage(files_->path(), "info.img", 1024);
    page.sources->AddImageFile(QString::fromStdString(image.string()));
    QVERIFY(!page.sources->PartitionChosen());

    // A disk row changes nothing.
    page.list().setCurrentItem(page.list().Rows()[0]);
    page.sources->ShowDiskInformation();
    QVERIFY(!page.sources->PartitionChosen());
    QCOMPARE(InfoTexts(*page.widget), QStringList(6));

    page.list().setCurrentItem(page.list().Rows()[1]);
    page.sources->ShowDiskInformation();
    QVERIFY(page.sources->PartitionChosen());
    const QStringList partition = InfoTexts(*page.widget);
    QCOMPARE(partition[0], "Partition: " + page.dev("sdb1") + " (/media/stick)");
    QCOMPARE(partition[1], QString("Volume label: STICK"));
    QCOMPARE(partition[2], QString("File system: FAT32"));
    // A mounted volume's sizes come from its file system; the panel and the row agree.
    QCOMPARE(partition[3], "Total size: " + page.list().Rows()[1]->text(2));
    QVERIFY(partition[4].startsWith("Used space: "));
    QVERIFY(partition[5].startsWith("Free space: "));
    auto* label1 = page.widget->findChild<QLabel*>("Label1");
    QCOMPARE(label1->toolTip(), partition[0]);
    // A volume without a label shows the caption alone.
    page.list().setCurrentItem(page.list().Rows()[2]);
    page.sources->ShowDiskInformation();
    QCOMPARE(InfoTexts(*page.widget)[1], QString("Volume label:"));

    QTreeWidgetItem* imageRow = page.list().FindNode("ImageFile")->child(0);
    page.list().setCurrentItem(imageRow);
    page.sources->ShowDiskInformation();
    QCOMPARE(InfoTexts(*page.widget),
             (QStringList{"Image file: " + QString::fromStdString(image.string()),
                          "Image size: 1.00 MB", "", "", "", ""}));

    // An image deleted after loading keeps its row and shows a size of nothing.
    std::filesystem::remove(image);
    page.sources->ShowDiskInformation();
    QCOMPARE(InfoTexts(*page.widget)[1], QString("Image size: 0 Bytes"));
    QCOMPARE(page.sources->Entries().size(), size_t{4});

    // A long text is cut in the label, whole in its tool tip.
    label1->resize(60, label1->height());
    QVERIFY(label1->text().size() < label1->toolTip().size());
    QVERIFY(label1->text().endsWith(QChar(0x2026)));
}

void DiskSourcesTest::AWholeDiskImageShowsItsPartitions() {
    FakeDiskTree tree;
    Page page(tree);
    const std::filesystem::path volume = MakeFatImage(files_->path(), "volume.img", 1024);
    const std::filesystem::path disk = MakeTwoFatDisk(files_->path());
    if (disk.empty()) {
        QSKIP("sfdisk or mkfs.fat is missing");
    }
    page.sources->AddImageFile(QString::fromStdString(volume.string()));
    page.sources->AddImageFile(QString::fromStdString(disk.string()));
    // The volume image is one source, the disk image's two partitions are one each.
    QCOMPARE(RowTexts(page.list(), /*visibleOnly=*/true),
             (QStringList{"Image File", "  volume.img", "  two-fat.img", "    #1 TVPART1",
                          "    #2 TVPART2"}));
    const std::vector<DiskEntry*> entries = page.sources->Entries();
    QCOMPARE(entries.size(), size_t{3});
    QCOMPARE(entries[1]->Key(), uint16_t{1002});
    QCOMPARE(entries[2]->Key(), uint16_t{1003});
    QVERIFY(entries[1]->IsImage());
    QCOMPARE(entries[1]->Source(), disk.string() + "@1");
    QCOMPARE(entries[2]->Source(), disk.string() + "@2");
    QCOMPARE(page.list().Rows()[3]->text(1), QString("FAT12"));

    // The disk image's row chooses nothing; scanning it scans its partitions, and the group
    // row all three.
    QTreeWidgetItem* diskRow = page.list().Rows()[2];
    page.list().setCurrentItem(diskRow);
    page.sources->ShowDiskInformation();
    QVERIFY(!page.sources->PartitionChosen());
    QCOMPARE(page.sources->EntriesToScan(), (std::vector<DiskEntry*>{entries[1], entries[2]}));
    page.list().setCurrentItem(page.list().Rows()[0]);
    QCOMPARE(page.sources->EntriesToScan(), entries);

    page.sources->SelectEntry(entries[2]);
    page.sources->ShowDiskInformation();
    const QStringList info = InfoTexts(*page.widget);
    QCOMPARE(info[0], "Partition: " + QString::fromStdString(disk.string()) + " #2");
    QCOMPARE(info[1], QString("Volume label: TVPART2"));
    QCOMPARE(info[3], QString("Total size: 8.00 MB"));

    // In image-creation mode the disk image's partitions hide with the other image rows.
    page.sources->SelectFirstPartition(true);
    QVERIFY(RowTexts(page.list(), true).isEmpty());
}

void DiskSourcesTest::SelectFirstPartition_data() {
    QTest::addColumn<bool>("internal");
    QTest::addColumn<bool>("stick");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("createImageMode");
    QTest::addColumn<QString>("selected");  // column 0 of the selected row; "-" for none
    QTest::newRow("stick after internal disk") << true << true << true << false << "sdb1 STICK";
    QTest::newRow("internal disk only: row 1") << true << false << true << false << "sda1 System";
    QTest::newRow("image only: row 1") << false << false << true << false << "a.img";
    // Row 1 is then a hidden image row: nothing is selected.
    QTest::newRow("image only, creating") << false << false << true << true << "-";
    QTest::newRow("stick, creating") << false << true << true << true << "sdb1 STICK";
    QTest::newRow("empty list") << false << false << false << false << "-";
}

void DiskSourcesTest::SelectFirstPartition() {
    QFETCH(bool, internal);
    QFETCH(bool, stick);
    QFETCH(bool, image);
    QFETCH(bool, createImageMode);
    QFETCH(QString, selected);
    FakeDiskTree tree;
    if (internal) {
        AddInternalDisk(tree);
    }
    if (stick) {
        AddStick(tree, "sdb");
    }
    Page page(tree, /*showAll=*/true);
    if (image) {
        page.sources->AddImageFile("/images/a.img");
    }
    page.sources->SelectFirstPartition(createImageMode);
    const QString text = SelectedText(page.list());
    if (selected == "-") {
        QVERIFY2(text.isEmpty(), qPrintable(text));
    } else {
        QVERIFY2(text.endsWith(selected), qPrintable(text));
        QVERIFY(page.list().Rows()[0]->text(0) != text);
    }
}

void DiskSourcesTest::ImageRowsHideInImageCreationModeAndComeBack() {
    FakeDiskTree tree;
    AddStick(tree, "sdb");
    Page page(tree);
    page.sources->AddImageFile("/images/a.img");
    page.sources->AddImageFile("/images/b.img");
    const QStringList all = RowTexts(page.list(), /*visibleOnly=*/true);
    QCOMPARE(all.size(), 7);

    page.sources->SelectFirstPartition(true);
    QCOMPARE(RowTexts(page.list(), true), all.mid(0, 4));
    page.sources->SelectFirstPartition(false);
    QCOMPARE(RowTexts(page.list(), true), all);
}

void DiskSourcesTest::DeviceEventsRefreshAfterTheDelayOnce() {
    FakeDiskTree tree;
    AddInternalDisk(tree);
    Page page(tree);
    page.sources->AddImageFile("/images/a.img");
    QCOMPARE(RowTexts(page.list()).size(), 2);

    // A stick arrives: its rows come after the delay and its last new row is selected.
    AddStick(tree, "sdb");
    page.watcher->Arrive();
    page.watcher->Arrive();
    QVERIFY(page.sources->RefreshPending(DiskSources::kArrivalTimer));
    QTRY_COMPARE(RowTexts(page.list()).size(), 6);
    QVERIFY(!page.sources->RefreshPending(DiskSources::kArrivalTimer));
    QCOMPARE(SelectedText(page.list()), QString("4:"));

    // Mounted afterwards, a volume keeps its row and entry and shows where it is mounted.
    DiskEntry* fat = page.sources->Entries()[1];
    tree.AddMount("sdb1", "/media/stick", "vfat");
    page.watcher->Arrive();
    QTRY_VERIFY(!page.sources->RefreshPending(DiskSources::kArrivalTimer));
    QCOMPARE(page.sources->Entries()[1], fat);
    QCOMPARE(page.sources->RowOf(fat)->text(0), page.dev("sdb1") + " (/media/stick) STICK");

    // While a scan runs a new stick's rows come unselected.
    page.sources->SetScanRunning(true);
    page.list().clearSelection();
    AddStick(tree, "sdc");
    page.watcher->Arrive();
    QTRY_COMPARE(RowTexts(page.list()).size(), 10);
    QVERIFY(page.list().selectedItems().isEmpty());
    page.sources->SetScanRunning(false);

    // One stick pulled and another plugged in within the delay: both take effect. The image
    // row stays; the pulled stick's entries are destroyed and reported.
    QSignalSpy destroyed(page.sources.get(), &DiskSources::entryDestroyed);
    tree.RemoveDisk("sdb");
    AddStick(tree, "sdd");
    page.watcher->Remove();
    page.watcher->Arrive();
    QTRY_VERIFY(!page.sources->RefreshPending(DiskSources::kRemovalTimer) &&
                !page.sources->RefreshPending(DiskSources::kArrivalTimer));
    const QStringList rows = RowTexts(page.list());
    QCOMPARE(rows.size(), 10);
    QVERIFY(rows.contains("  a.img"));
    QVERIFY(!rows.join('|').contains(page.dev("sdb")));
    QVERIFY(rows.join('|').contains(page.dev("sdc1")));
    QVERIFY(rows.join('|').contains(page.dev("sdd1")));
    // sdb's three entries, and sdc's, whose disk number changed when sdb left (its rows were
    // made again under the new number).
    QCOMPARE(destroyed.count(), 6);
    for (const DiskEntry* entry : page.sources->Entries()) {
        if (entry->record) {
            QVERIFY(entry->record->diskName != "sdb");
        }
    }
}

void DiskSourcesTest::APendingTimerIsNotRestarted() {
    FakeDiskTree tree;
    Page page(tree, false, 5000);
    page.watcher->Remove();
    QTest::qWait(1000);
    page.watcher->Remove();
    // Restarted, it would have 5 s left, give or take the 5 % of a coarse timer.
    QVERIFY(page.sources->RefreshRemainingMs(DiskSources::kRemovalTimer) <= 4500);
    QVERIFY(!page.sources->RefreshPending(DiskSources::kArrivalTimer));
}

void DiskSourcesTest::KeysStayUniqueWhenPositionsShift() {
    // sda (internal, shown first in the numbering) holds two volumes, the second smaller than a
    // cylinder; the stick's records take positions 3, 4 and 5.
    FakeDiskTree tree;
    tree.AddDisk("sda", kCylinder * 40, std::string(kSataPath) + "sda")
        .AddPartition("sda", "sda1", 1, 2048, kCylinder * 39)
        .SetProbe("sda1", {{"TYPE", "ntfs"}, {"PART_ENTRY_TYPE", "0x7"}})
        .AddPartition("sda", "sda2", 2, 2048 + kCylinder * 39, 8000)
        .SetProbe("sda2", {{"TYPE", "vfat"}, {"VERSION", "FAT12"}, {"PART_ENTRY_TYPE", "0x1"}});
    AddStick(tree, "sdb");
    Page page(tree);
    std::vector<uint16_t> keys;
    for (const DiskEntry* entry : page.sources->Entries()) {
        keys.push_back(entry->Key());
    }
    QCOMPARE(keys, (std::vector<uint16_t>{3, 4, 5}));

    // sda2 can no longer be read and leaves the list: a new stick's first record is at
    // position 5 now, which the old gap row still holds.
    tree.SetProbe("sda2", {});
    AddStick(tree, "sdc");
    page.watcher->Arrive();
    QTRY_COMPARE(page.sources->Entries().size(), size_t{6});
    std::set<uint16_t> unique;
    for (const DiskEntry* entry : page.sources->Entries()) {
        QVERIFY2(unique.insert(entry->Key()).second, qPrintable(QString::number(entry->Key())));
    }
}

void DiskSourcesTest::RemovalsWaitForTheWorker() {
    FakeDiskTree tree;
    AddStick(tree, "sdb");
    Page page(tree);
    page.sources->AddImageFile("/images/a.img");
    QSignalSpy destroyed(page.sources.get(), &DiskSources::entryDestroyed);
    const std::vector<DiskEntry*> before = page.sources->Entries();

    page.sources->SetWorkerRunning(true);
    tree.RemoveDisk("sdb");
    page.watcher->Remove();
    QTRY_VERIFY(!page.sources->RefreshPending(DiskSources::kRemovalTimer));
    // The timer fired, but the stick's entries stay while the worker may use them; a device
    // arriving meanwhile changes nothing either.
    page.watcher->Arrive();
    QTRY_VERIFY(!page.sources->RefreshPending(DiskSources::kArrivalTimer));
    QCOMPARE(page.sources->Entries(), before);
    QCOMPARE(destroyed.count(), 0);

    page.sources->SetWorkerRunning(false);
    QCOMPARE(destroyed.count(), 3);
    QCOMPARE(RowTexts(page.list()), (QStringList{"Image File", "  a.img"}));
    QCOMPARE(destroyed.takeFirst().at(0).value<DiskEntry*>(), before[0]);
}

void DiskSourcesTest::SelectedRowOperations() {
    FakeDiskTree tree;
    AddStick(tree, "sdb");
    Page page(tree);
    QVERIFY(!page.sources->HasSelectedRow());
    QVERIFY(page.sources->EntriesToScan().empty());

    QTreeWidgetItem* disk = page.list().Rows()[0];
    page.list().setCurrentItem(disk);
    QVERIFY(page.sources->SelectedRowHasChildren());
    QCOMPARE(page.sources->EntriesToScan(), page.sources->Entries());
    page.sources->ToggleSelectedRow();
    QVERIFY(!page.list().NodeExpanded(disk));
    page.sources->ToggleSelectedRow();
    QVERIFY(page.list().NodeExpanded(disk));

    DiskEntry* second = page.sources->Entries()[1];
    page.sources->SelectEntry(second);
    QVERIFY(!page.sources->SelectedRowHasChildren());
    QCOMPARE(page.sources->EntriesToScan(), std::vector<DiskEntry*>{second});
    QCOMPARE(page.sources->EntryOf(page.sources->RowOf(second)), second);
}

QTEST_MAIN(DiskSourcesTest)
#include "disk_sources_test.moc"
