// Image creation from the real window, offscreen, on real block devices: loop devices over
// partitioned images, an ntfs-3g mount, a small tmpfs, and a loop device over this project's FUSE
// disk with slow and unreadable sectors. The FAT file-size limits use a fake system root, since
// the kernel here mounts no FAT.
#include "disk/fake_disk_tree.h"
#include "disk/partitioned_image.h"
#include "main_window_driver.h"
#include "support/bad_sector_disk.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/skin_loader.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/popups/create_image_process_wnd.h"
#include "ui/text/language_table.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::FileDialogAnswers;
using test::MainWindowUnderTest;
using test::MessageBoxAnswers;
using Layout = testing::PartitionedImageLayout;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);
constexpr uint64_t kGiB = uint64_t{1} << 30;

QString Formatted(const char* key, std::initializer_list<FormatArg> args) {
    return QString::fromStdString(FormatText(Message(key).toStdString(), args));
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

std::string ReadBytes(const fs::path& file, uint64_t offset, uint64_t length) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The entry of a disk's partition row, by the disk's node and the partition's start.
DiskEntry* PartitionEntry(CMainWnd& window, const std::string& disk, uint64_t startSector) {
    for (DiskEntry* entry : window.Disks()->Entries()) {
        if (entry->record && entry->record->diskDevicePath == disk &&
            entry->record->startSector == startSector) {
            return entry;
        }
    }
    return nullptr;
}

// The disk row of a disk's node.
QTreeWidgetItem* DiskRow(CMainWnd& window, const std::string& disk) {
    for (DiskEntry* entry : window.Disks()->Entries()) {
        if (entry->record && entry->record->diskDevicePath == disk) {
            return window.Disks()->RowOf(entry)->parent();
        }
    }
    return nullptr;
}

void SelectRow(CMainWnd& window, QTreeWidgetItem* row) {
    window.Disks()->List()->setCurrentItem(row);
}

// The partitioned image (FAT32, then NTFS) in a folder of its own, on a read-only loop device.
struct AttachedDisk {
    QTemporaryDir work;
    const fs::path folder = work.path().toStdString();
    const fs::path image = testing::MakePartitionedImage(folder);
    const testing::LoopDevice loop{image};
};

// Runs `step` on the image pop-up once, as soon as its sector counter has moved; the step sees
// the pop-up mid-copy.
class MidCopy : public QObject {
  public:
    explicit MidCopy(std::function<void(CCreateImageProcessWnd&)> step) : step_(std::move(step)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* popup = qobject_cast<CCreateImageProcessWnd*>(QApplication::activeModalWidget());
            auto* bar = popup != nullptr ? popup->FindControl<QProgressBar>("progress") : nullptr;
            if (bar == nullptr || ControlText(popup->FindControl("sectors")).endsWith(" 0 / 0")) {
                return;
            }
            poll_.stop();
            step_(*popup);
        });
        poll_.start(10);
    }

  private:
    QTimer poll_;
    std::function<void(CCreateImageProcessWnd&)> step_;
};

}  // namespace

class CreateImageTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
    }

    // The layout holds every control the pop-up looks up, and each text of its language section
    // names one of them.
    void thePopUpLayoutHoldsItsControlsAndItsTextsNameThem() {
        const CCreateImageProcessWnd popup({}, {}, false);  // registers the layout
        std::unique_ptr<QWidget> root(SkinLoader().LoadLayout(kCreateImageLayout, nullptr));
        QVERIFY(root != nullptr);
        QCOMPARE(root->size(),
                 QSize(CCreateImageProcessWnd::kWidth, CCreateImageProcessWnd::kHeight));
        for (const char* name : kCreateImageControls) {
            QVERIFY2(root->findChild<QWidget*>(name) != nullptr, name);
        }
        QVERIFY(root->findChild<QProgressBar*>("progress") != nullptr);
        for (const auto& [key, text] : LanguageTable::Instance().GetSection(kCreateImageSection)) {
            QVERIFY2(root->findChild<QWidget*>(QString::fromStdString(key)) != nullptr,
                     key.c_str());
        }
    }

    // Without a disk or partition row selected in image-creation mode there is nothing to copy.
    void withoutADiskOrPartitionRowItAsksForOne() {
        QTemporaryDir work;
        const fs::path image = fs::path(work.path().toStdString()) / "loaded.img";
        fs::copy_file(testing::FixtureImagePath("fat12"), image);
        MainWindowUnderTest under(work.path(), {Q(image)});
        CMainWnd& window = under.Window();
        for (bool imageMode : {false, true}) {
            Click(window, imageMode ? "BtnCreateImageMode" : "BtnDeepRecovery");
            // A loaded image is no source for an image, even when its row is selected.
            test::SelectEntry(window, window.Disks()->Entries().front());
            MessageBoxAnswers answers;
            FileDialogAnswers dialogs({});
            Click(window, "BtnCreateImage");
            QCOMPARE(answers.Texts(), QStringList{Message("MSG0216")});
            QVERIFY(dialogs.Offered().isEmpty());
            Click(window, "BtnPrev");
        }
    }

    // The offered name, the copy equal to the partition byte for byte, and after "yes" to the
    // scan question the image listed and selected in deep recovery.
    void aPartitionImageEqualsThePartitionAndYesSelectsItForADeepScan() {
        std::string why;
        if (!testing::CanUseLoopDevices(&why)) {
            QSKIP(why.c_str());
        }
        AttachedDisk attached;
        QVERIFY(attached.loop.attached());
        const QTemporaryDir& work = attached.work;
        const fs::path& folder = attached.folder;
        const fs::path& disk = attached.image;
        const testing::LoopDevice& loop = attached.loop;
        fs::create_directories(folder / "images");

        MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnCreateImageMode");
        DiskEntry* fat = PartitionEntry(window, loop.path(), Layout::kFatStart);
        QVERIFY(fat != nullptr);
        test::SelectEntry(window, fat);
        const PartitionRecord record = *fat->record;
        MessageBoxAnswers answers({1});
        FileDialogAnswers dialogs({Q(folder / "images") + "/"});
        Click(window, "BtnCreateImage");

        const QString offered = QString::fromStdString(FormatText(
            "%d (FAT32, %s).img",
            {int64_t{record.driveLetter}, FormatSize(static_cast<int64_t>(record.totalBytes))}));
        QCOMPARE(dialogs.Offered(), QStringList{offered});
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0214")});
        const fs::path target = folder / "images" / offered.toStdString();
        QVERIFY(fs::exists(target));
        QCOMPARE(fs::file_size(target), Layout::kFatSectors * 512);
        QVERIFY(ReadBytes(target, 0, Layout::kFatSectors * 512) ==
                ReadBytes(disk, Layout::kFatStart * 512, Layout::kFatSectors * 512));

        QVERIFY(!window.CreateImageMode());
        QVERIFY(window.ProfessionalMode());
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
        const std::vector<DiskEntry*> chosen = window.Disks()->EntriesToScan();
        QCOMPARE(chosen.size(), size_t{1});
        QCOMPARE(chosen.front()->imagePath, target.string());
    }

    // Each refusal shows its message, writes nothing and brings the dialog back with the name
    // chosen; here the dialog is then cancelled.
    void refusedTargetsShowTheirMessageAndWriteNothing() {
        std::string why;
        if (!testing::CanUseLoopDevices(&why)) {
            QSKIP(why.c_str());
        }
        AttachedDisk attached;
        QVERIFY(attached.loop.attached());
        const QTemporaryDir& work = attached.work;
        const fs::path& folder = attached.folder;
        const fs::path& disk = attached.image;
        const testing::LoopDevice& loop = attached.loop;
        // ntfs-3g: the mount's device number is anonymous, its source names the partition.
        testing::ReadOnlyMount ntfs(loop.PartitionPath(2), folder / "ntfs", "ntfs-3g");
        QVERIFY(ntfs.mounted());
        testing::TmpfsMount small(folder / "small", "64k");
        QVERIFY(small.mounted());
        const std::string diskBytes = ReadBytes(disk, 0, Layout::kDiskSectors * 512);

        MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnCreateImageMode");
        struct Case {
            const char* what;
            std::function<QTreeWidgetItem*()> row;
            fs::path target;
            const char* message;
        };
        const auto partition = [&](uint64_t start) {
            return [&window, &loop, start] {
                DiskEntry* entry = PartitionEntry(window, loop.path(), start);
                return entry != nullptr ? window.Disks()->RowOf(entry) : nullptr;
            };
        };
        const Case cases[] = {
            {"on the partition imaged", partition(Layout::kNtfsStart), ntfs.folder() / "copy.img",
             "MSG0218"},
            {"on a partition of the disk imaged", [&] { return DiskRow(window, loop.path()); },
             ntfs.folder() / "copy.img", "MSG0218"},
            // The file behind the loop device is what the partition is read from.
            {"the loop device's own file", partition(Layout::kFatStart), disk, "MSG0218"},
            {"a target without the room", partition(Layout::kFatStart), small.folder() / "copy.img",
             "MSG0221"},
        };
        for (const Case& c : cases) {
            QTreeWidgetItem* row = c.row();
            QVERIFY2(row != nullptr, c.what);
            SelectRow(window, row);
            MessageBoxAnswers answers;
            FileDialogAnswers dialogs({Q(c.target), QString()});
            Click(window, "BtnCreateImage");
            QVERIFY2(answers.Texts() == QStringList{Message(c.message)}, c.what);
            QVERIFY2(dialogs.Offered().size() == 2, c.what);
            QVERIFY2(dialogs.Offered()[1] == Q(c.target.filename()), c.what);
        }
        QVERIFY(!fs::exists(ntfs.folder() / "copy.img"));
        QVERIFY(!fs::exists(small.folder() / "copy.img"));
        QVERIFY(ReadBytes(disk, 0, Layout::kDiskSectors * 512) == diskBytes);
    }

    // A FAT target cannot hold a file above its limit. The system root is fake: a mount table
    // says the target folder is the FAT volume of a fixture image, which libblkid reads.
    void fatTargetsRefuseImagesAboveTheirFileLimit() {
        struct Case {
            const char* volume;
            uint64_t partitionBytes;
            const char* message;
        };
        const Case cases[] = {
            {"fat32", 5 * kGiB, "MSG0220"},
            {"fat16", 3 * kGiB, "MSG0219"},
        };
        for (const Case& c : cases) {
            testing::FakeDiskTree tree;
            tree.AddDisk("sda", 2 * (c.partitionBytes + kGiB) / 512);
            tree.AddPartition("sda", "sda1", 1, 2048, c.partitionBytes / 512);
            const fs::path target = tree.root() / "target";
            fs::create_directories(target);
            fs::create_symlink(testing::FixtureImagePath(c.volume), tree.root() / "dev/vol");
            struct stat st {};
            QCOMPARE(::stat(target.c_str(), &st), 0);
            std::ofstream(tree.root() / "proc/self/mountinfo")
                << "50 1 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / /target rw - "
                << "fuseblk /dev/vol rw\n";

            QTemporaryDir work;
            MainWindowUnderTest under(work.path(), {}, tree.root());
            CMainWnd& window = under.Window();
            Click(window, "BtnCreateImageMode");
            DiskEntry* entry = PartitionEntry(window, (tree.root() / "dev/sda").string(), 2048);
            QVERIFY2(entry != nullptr, c.volume);
            test::SelectEntry(window, entry);
            MessageBoxAnswers answers;
            FileDialogAnswers dialogs({Q(target / "copy.img"), QString()});
            Click(window, "BtnCreateImage");
            QVERIFY2(answers.Texts() == QStringList{Message(c.message)}, c.volume);
            QVERIFY(fs::is_empty(target));
        }
    }

    // A whole disk that reads slowly: the pop-up counts the sectors while it copies, and a
    // cancel answered yes ends it with the incomplete image deleted, which the user is told.
    void aCancelAnsweredYesLeavesNoImage() {
        std::string why;
        if (!testing::CanMakeBadSectorDisks(&why)) {
            QSKIP(why.c_str());
        }
        QTemporaryDir work;
        const fs::path folder = work.path().toStdString();
        const fs::path source = folder / "source.img";
        constexpr uint64_t kSectors = 32768;  // 16 MiB, 256 pieces of 20 ms at least
        std::ofstream(source).close();
        fs::resize_file(source, kSectors * 512);
        testing::BadSectorDisk slow(source, {}, folder, 20);
        QVERIFY2(!slow.devicePath().empty(), slow.error().c_str());

        MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnCreateImageMode");
        QTreeWidgetItem* row = DiskRow(window, slow.devicePath());
        QVERIFY(row != nullptr);
        SelectRow(window, row);
        const fs::path target = folder / "cancelled.img";
        QString sectorsMidCopy;
        QString percentMidCopy;
        MidCopy cancel([&](CCreateImageProcessWnd& popup) {
            sectorsMidCopy = ControlText(popup.FindControl("sectors"));
            percentMidCopy = ControlText(popup.FindControl("percent"));
            popup.FindControl<QPushButton>("cancelbtn")->click();
        });
        MessageBoxAnswers answers({1, 1});
        FileDialogAnswers dialogs({Q(target)});
        Click(window, "BtnCreateImage");

        QCOMPARE(dialogs.Offered().front().left(14), QStringLiteral("Physical Disk "));
        QCOMPARE(answers.Texts(),
                 (QStringList{Message("MSG0306"), Formatted("MSG0307", {target.string()})}));
        QVERIFY(!fs::exists(target));
        QVERIFY2(sectorsMidCopy.startsWith(Message("MSG0303") + " ") &&
                     sectorsMidCopy.endsWith(" / " + QString::number(kSectors)),
                 qPrintable(sectorsMidCopy));
        QVERIFY2(
            percentMidCopy.startsWith(Message("MSG0301") + " ") && percentMidCopy.endsWith("%"),
            qPrintable(percentMidCopy));
    }

    // A disk with an unreadable sector: the image keeps every piece before the failing one, the
    // user is told the copy failed and which sectors could not be read, and may still scan it.
    void aReadErrorKeepsThePartCopiedAndNamesTheSectors() {
        std::string why;
        if (!testing::CanMakeBadSectorDisks(&why)) {
            QSKIP(why.c_str());
        }
        QTemporaryDir work;
        const fs::path folder = work.path().toStdString();
        const fs::path source = folder / "source.img";
        constexpr uint64_t kSectors = 8192;
        {
            std::ofstream out(source, std::ios::binary);
            for (uint64_t sector = 0; sector < kSectors; ++sector) {
                const std::string text(512, static_cast<char>('a' + sector % 26));
                out << text;
            }
        }
        // Sector 2051 lies in the piece of sectors 2048..2175.
        testing::BadSectorDisk failing(source, {{2051 * 512, 512}}, folder);
        QVERIFY2(!failing.devicePath().empty(), failing.error().c_str());

        MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnCreateImageMode");
        QTreeWidgetItem* row = DiskRow(window, failing.devicePath());
        QVERIFY(row != nullptr);
        SelectRow(window, row);
        const fs::path target = folder / "partial.img";
        MessageBoxAnswers answers({1, 1, 2});
        FileDialogAnswers dialogs({Q(target)});
        Click(window, "BtnCreateImage");

        QCOMPARE(answers.Texts(),
                 (QStringList{Message("MSG0217"),
                              Formatted("MSG0309", {uint64_t{2048}, uint64_t{2175}, target.string(),
                                                    uint64_t{2048}}),
                              Message("MSG0214")}));
        QCOMPARE(fs::file_size(target), uint64_t{2048 * 512});
        QVERIFY(ReadBytes(target, 0, 2048 * 512) == ReadBytes(source, 0, 2048 * 512));
        QVERIFY(window.CreateImageMode());
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::CreateImageTest)
#include "create_image_test.moc"
