// The main window driven offscreen as a user drives it, on the fixture images: from the start
// page over the disk page, a loaded image, the scan and the search to the results page, checks,
// sorting and the recovery of the checked files; then the wizard's edge cases.
#include "ui/main_window/main_window.h"
#include "main_window_driver.h"
#include "results/type_selection.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/main_window/assist_menu.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/results/file_list_model.h"
#include "ui/results/results_page.h"
#include "ui/text/language_table.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <unistd.h>
#include <filesystem>
#include <map>
#include <set>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::FileDialogAnswer;
using test::MainWindowUnderTest;
using test::MessageBoxAnswers;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);

QString FixtureImage(const char* name) {
    return QString::fromStdString(testing::FixtureImagePath(name).string());
}

// The deleted files of a fixture, which a fast scan finds, by their type key.
std::map<std::string, std::vector<testing::PlantedFile>> DeletedFilesByType(const char* image) {
    std::map<std::string, std::vector<testing::PlantedFile>> byType;
    for (const testing::PlantedFile& file :
         testing::ReadManifest(testing::FixtureManifestPath(image))) {
        if (file.deleted && !file.isFolder) {
            byType[TypeMapKey(fs::path(file.path).filename().string())].push_back(file);
        }
    }
    return byType;
}

// The number a tree node shows at the end of its text: "JPG/JPEG (2)" gives 2.
int NodeCount(const QTreeWidgetItem* item) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\((\\d+)\\)\\s*$")).match(item->text(0));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A FAT short name of a deleted file has lost its first character ("!ogo.png" for logo.png).
bool SameFile(const std::string& recovered, const testing::PlantedFile& planted) {
    const std::string name = fs::path(planted.path).filename().string();
    if (recovered == name) {
        return true;
    }
    return !recovered.empty() && recovered.size() == name.size() &&
           recovered.substr(1) == name.substr(1);
}

// Recovers the checked files into `folder`: the texts of the boxes asked on the way and last the
// counters of the recovery pop-up, which is closed with "Finish".
QStringList Recover(CMainWnd& window, const QString& folder) {
    FileDialogAnswer choice(folder);
    MessageBoxAnswers answers;
    test::RecoveryFinisher finisher;
    Click(window, "BtnRecover");
    if (!QTest::qWaitFor([&] { return finisher.Finished(); }, 60000)) {
        return {};
    }
    return answers.Texts() + QStringList{finisher.Counters()};
}

std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// The disk page's last entry on the disk whose device node is `device`, or null.
DiskEntry* EntryOfDevice(CMainWnd& window, const std::string& device) {
    DiskEntry* entry = nullptr;
    for (DiskEntry* candidate : window.Disks()->Entries()) {
        if (candidate->record.has_value() && candidate->record->diskDevicePath == device) {
            entry = candidate;
        }
    }
    return entry;
}

// The process's effective user is "nobody" while it lives (root again afterwards).
struct WithoutRights {
    const bool dropped = seteuid(65534) == 0;
    ~WithoutRights() {
        if (dropped && seteuid(0) != 0) {
            qFatal("cannot take the rights back");
        }
    }
};

// Takes the pages the window opens in place of the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
    }

    void aScanOfAnImageEndsInRecoveredFilesInTheirCategoryFolders() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        QCOMPARE(window.CurrentPage(), int(kStartPage));
        QVERIFY(!window.FindControl("TabRecover")->isEnabled());

        Click(window, "BtnDeletedRecovery");
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
        QVERIFY(!window.ProfessionalMode());

        FileDialogAnswer image(FixtureImage("fat32"));
        Click(window, "BtnLoadImage");
        QVERIFY(image.Answered());
        QCOMPARE(window.Disks()->Entries().size(), size_t{1});
        DiskEntry* entry = window.Disks()->Entries().front();
        QCOMPARE(entry->imageNumber, uint16_t{1001});
        QVERIFY(!window.Disks()->HasSelectedRow());  // a loaded image is not selected
        test::SelectEntry(window, entry);
        QVERIFY(test::ScanToResults(window));
        QVERIFY(window.FindControl("TabRecover")->isEnabled());
        QVERIFY(!entry->session->deep());

        // One node per type of the deleted files, with their number.
        const auto planted = DeletedFilesByType("fat32");
        ResultsPage& results = *window.Results();
        size_t total = 0;
        for (const auto& [key, files] : planted) {
            QTreeWidgetItem* node = results.NodeItem(key);
            QVERIFY2(node != nullptr, key.c_str());
            QCOMPARE(NodeCount(node), int(files.size()));
            total += files.size();
        }
        QCOMPARE(results.ResultCount(), total);
        const std::string count = FormatText("{f 7}{c #316D1E}%d{/c}{/f}", {int64_t(total)});
        QCOMPARE(ControlText(window.FindControl("Txt2")),
                 QString::fromStdString(FormatText(Message("MSG0802").toStdString(), {count})));
        QCOMPARE(ControlText(window.FindControl("SelectedFileInfo")), Message("MSG0803"));
        QVERIFY(!window.FindControl("BtnRecover")->isEnabled());

        // One file of the JPEG node: the node and its category are half-checked.
        QTreeWidgetItem* jpg = results.NodeItem("jpg");
        results.TypeTree()->setCurrentItem(jpg);
        FileListModel& model = *results.ListModel();
        QCOMPARE(model.rowCount(), int(planted.at("jpg").size()));
        QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(jpg->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(results.CategoryItem(0)->checkState(0), Qt::PartiallyChecked);
        const FoundFile* first = model.RecordAt(0);
        QCOMPARE(ControlText(window.FindControl("SelectedFileInfo")),
                 QString::fromStdString(
                     FormatText(Message("MSG0804").toStdString(),
                                {FormatSize(static_cast<int64_t>(first->size)), int64_t{1}})));
        QVERIFY(window.FindControl("BtnRecover")->isEnabled());

        // The whole picture category.
        test::CheckCategory(window, 0);
        QCOMPARE(jpg->checkState(0), Qt::Checked);
        const size_t pictures = planted.at("jpg").size() + planted.at("png").size();
        QCOMPARE(results.CheckedCount(), pictures);

        // Sizes twice (largest first, then smallest), then names, in the text node.
        results.TypeTree()->setCurrentItem(results.NodeItem("txt"));
        const auto sizes = [&] {
            std::vector<uint64_t> shown;
            for (int row = 0; row < model.rowCount(); ++row) {
                shown.push_back(model.RecordAt(row)->size);
            }
            return shown;
        };
        results.SortBy(static_cast<int>(FileColumn::kSize));
        const std::vector<uint64_t> largestFirst = sizes();
        QVERIFY(std::is_sorted(largestFirst.rbegin(), largestFirst.rend()));
        QVERIFY(largestFirst.front() > largestFirst.back());
        results.SortBy(static_cast<int>(FileColumn::kSize));
        const std::vector<uint64_t> smallestFirst = sizes();
        QVERIFY(std::is_sorted(smallestFirst.begin(), smallestFirst.end()));
        results.SortBy(static_cast<int>(FileColumn::kName));
        for (int row = 1; row < model.rowCount(); ++row) {
            QVERIFY(QString::fromUtf8(model.RecordAt(row - 1)->Name().data())
                        .compare(QString::fromUtf8(model.RecordAt(row)->Name().data()),
                                 Qt::CaseInsensitive) <= 0);
        }
        QCOMPARE(results.CheckedCount(), pictures);  // sorting keeps the checks

        // Recovery: every picture, byte for byte, below its category folder.
        QTemporaryDir target;
        const QStringList summary = Recover(window, target.path());
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary.front(),
                 QString::fromStdString(FormatText(
                     Message("MSG1102").toStdString(),
                     {int64_t(pictures), int64_t(pictures), int64_t(pictures), int64_t{0}})));
        const fs::path folder = target.path().toStdString();
        const std::vector<fs::path> recovered = FilesBelow(folder);
        QCOMPARE(recovered.size(), pictures);
        for (const fs::path& file : recovered) {
            QCOMPARE(file.parent_path(), folder / "photo");
            const std::string key = TypeMapKey(file.filename().string());
            const auto& candidates = planted.at(key);
            const auto match =
                std::find_if(candidates.begin(), candidates.end(),
                             [&](const auto& p) { return SameFile(file.filename().string(), p); });
            QVERIFY2(match != candidates.end(), file.c_str());
            QCOMPARE(testing::Sha256OfFile(file), match->sha256);
        }

        // Again into the same folder: nothing is replaced, the copies are numbered.
        QCOMPARE(Recover(window, target.path()).size(), 1);
        QCOMPARE(FilesBelow(folder).size(), 2 * pictures);
        for (const fs::path& file : recovered) {
            const fs::path numbered =
                file.parent_path() / (file.stem().string() + "(1)" + file.extension().string());
            QVERIFY2(fs::exists(numbered), numbered.c_str());
            QCOMPARE(testing::Sha256OfFile(numbered), testing::Sha256OfFile(file));
        }
    }

    // A deleted folder checked in the folder view comes back as the tree it was, at its own path
    // below the chosen folder, each file once.
    void aCheckedFolderIsRecoveredAsItsTree() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        FileDialogAnswer image(FixtureImage("fat32"));
        Click(window, "BtnLoadImage");
        test::SelectEntry(window, window.Disks()->Entries().front());
        QVERIFY(test::ScanToResults(window));
        ResultsPage& results = *window.Results();
        auto* all = window.FindControl<QCheckBox>("ChkAllListSel");
        QVERIFY(all != nullptr);
        if (all->checkState() != Qt::Unchecked) {
            all->setCheckState(Qt::Unchecked);
        }
        QTreeWidgetItem* old = results.Folders()->FindChild(nullptr, "Old Projects");
        QVERIFY(old != nullptr);
        old->setCheckState(0, Qt::Checked);
        QCOMPARE(results.CheckedFolders().size(), size_t{1});

        QTemporaryDir target;
        QCOMPARE(Recover(window, target.path()).size(), 1);
        const fs::path folder = target.path().toStdString();
        std::map<std::string, std::string> recovered;  // path below the folder -> sha256
        for (const fs::path& file : FilesBelow(folder)) {
            recovered[fs::relative(file, folder).string()] = testing::Sha256OfFile(file);
        }
        std::map<std::string, std::string> wanted;
        for (const testing::PlantedFile& planted :
             testing::ReadManifest(testing::FixtureManifestPath("fat32"))) {
            if (planted.deleted && !planted.isFolder && !planted.reused &&
                planted.path.starts_with("/Old Projects/")) {
                wanted[planted.path.substr(1)] = planted.sha256;
            }
        }
        QVERIFY(!wanted.empty());
        QCOMPARE(recovered.size(), wanted.size());
        for (const auto& [path, sha256] : recovered) {
            // Deleted short names lose their first letter on FAT: compare the rest of each part.
            const auto match = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) {
                return w.first.size() == path.size() && w.second == sha256;
            });
            QVERIFY2(match != wanted.end(), path.c_str());
            QVERIFY2(path.starts_with("Old Projects/"), path.c_str());
        }
    }

    // Start and the formatted and deep modes scan with the deep engine, deleted-file recovery
    // with the fast one; the next scan removes a fast scan's log folder and keeps a deep one's
    // (asking whether to continue it).
    void theModeChoosesTheEngineAndWhatStaysOfTheLog_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("deep");
        QTest::newRow("Start") << "BtnStart" << true;
        QTest::newRow("deleted files") << "BtnDeletedRecovery" << false;
        QTest::newRow("formatted partition") << "BtnFormattedRecovery" << true;
        QTest::newRow("deep recovery") << "BtnDeepRecovery" << true;
    }
    void theModeChoosesTheEngineAndWhatStaysOfTheLog() {
        QFETCH(QString, mode);
        QFETCH(bool, deep);
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12")});
        CMainWnd& window = under.Window();
        Click(window, qPrintable(mode));
        QCOMPARE(window.ProfessionalMode(), deep);
        DiskEntry* entry = window.Disks()->Entries().front();
        test::SelectEntry(window, entry);
        QVERIFY(test::ScanToResults(window));
        QCOMPARE(entry->session->deep(), deep);
        QCOMPARE(window.LastScanned(), entry);
        const fs::path log = entry->session->logFolder();
        QVERIFY(fs::is_directory(log));

        MessageBoxAnswers answers;
        Click(window, "TabScan");
        QVERIFY(test::ScanToResults(window));
        QCOMPARE(fs::exists(log), deep);
        QCOMPARE(answers.Texts(), deep ? QStringList{Message("MSG1206")} : QStringList{});
    }

    void scanningBeforeAnyPartitionWasChosenAsksForOne() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        Click(window, "BtnStart");
        MessageBoxAnswers answers;
        Click(window, "BtnScan");  // an empty list
        FileDialogAnswer image(FixtureImage("fat12"));
        Click(window, "BtnLoadImage");
        // The image group row has rows under it: selecting it chooses nothing.
        window.Disks()->List()->setCurrentItem(window.Disks()->List()->topLevelItem(0));
        Click(window, "BtnScan");
        QCOMPARE(answers.Texts(), QStringList({Message("MSG0505"), Message("MSG0505")}));
        QVERIFY(window.Disks()->Entries().front()->session == nullptr);
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
    }

    // Once a row was chosen, the image group row scans every image under it in order, and every
    // one keeps its engine; the search covers the first row that holds one. The next scan
    // replaces the last scanned entry's engine and the engine of what it scans; the others stay.
    void aRowWithRowsUnderItScansThemAllAndTheFirstIsSearched() {
        QTemporaryDir work;
        MainWindowUnderTest under(
            work.path(), {FixtureImage("fat12"), FixtureImage("fat16"), FixtureImage("fat32")});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        const std::vector<DiskEntry*> images = window.Disks()->Entries();
        QCOMPARE(images.size(), size_t{3});
        test::SelectEntry(window, images[1]);
        window.Disks()->List()->setCurrentItem(window.Disks()->RowOf(images[0])->parent());
        QVERIFY(test::ScanToResults(window));
        QCOMPARE(window.LastScanned(), images[2]);
        std::vector<std::string> folders;
        for (DiskEntry* image : images) {
            QVERIFY(image->session != nullptr);
            QCOMPARE(window.Disks()->EngineForDrive(image->Key()), image->Engine());
            folders.push_back(image->session->logFolder());
            QVERIFY(fs::is_directory(folders.back()));
        }
        QCOMPARE(std::set<std::string>(folders.begin(), folders.end()).size(), size_t{3});
        const auto fileCount = [](const char* image) {
            size_t count = 0;
            for (const auto& [key, files] : DeletedFilesByType(image)) {
                count += files.size();
            }
            return count;
        };
        QCOMPARE(window.Results()->ResultCount(), fileCount("fat12"));

        const workflow::ScanSession* kept = images[0]->session.get();
        Click(window, "TabScan");
        test::SelectEntry(window, images[1]);
        QVERIFY(test::ScanToResults(window));
        QCOMPARE(window.LastScanned(), images[1]);
        QVERIFY(images[2]->session == nullptr);
        QVERIFY(!fs::exists(folders[2]));
        QCOMPARE(images[0]->session.get(), kept);
        QVERIFY(fs::is_directory(folders[0]));
        QVERIFY(images[1]->session != nullptr);
        QCOMPARE(window.Results()->ResultCount(), fileCount("fat12"));
    }

    // A row that goes while its files are shown takes them from the results page before its
    // engine, which the page reads through, is destroyed. (A detached loop device stays while a
    // session holds it open, so the list is built anew instead, which removes every row.)
    void aRemovedRowTakesItsResultsWithIt() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12"), FixtureImage("fat16")});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        const std::vector<DiskEntry*> images = window.Disks()->Entries();
        test::SelectEntry(window, images[1]);
        QVERIFY(test::ScanToResults(window));
        QVERIFY(window.Results()->ResultCount() > 0);

        std::map<const DiskEntry*, bool> clearedWhileEngineLived;
        QObject::connect(window.Disks(), &DiskSources::entryDestroyed, &window,
                         [&](DiskEntry* gone) {
                             clearedWhileEngineLived[gone] =
                                 window.Results()->ResultCount() == 0 && gone->Engine() != nullptr;
                         });
        window.Disks()->FillDiskList(DiskSources::FillMode::kInitial);
        QCOMPARE(clearedWhileEngineLived.size(), size_t{2});
        QVERIFY(clearedWhileEngineLived[images[1]]);
        QVERIFY(window.LastScanned() == nullptr);
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
        QVERIFY(!window.FindControl("TabRecover")->isEnabled());
    }

    void anImageDeletedAfterLoadingMakesNoEngine() {
        QTemporaryDir work;
        const QString copy = work.filePath("gone.img");
        QVERIFY(QFile::copy(FixtureImage("fat12"), copy));
        MainWindowUnderTest under(work.path(), {copy});
        CMainWnd& window = under.Window();
        Click(window, "BtnStart");
        QVERIFY(QFile::remove(copy));
        DiskEntry* entry = window.Disks()->Entries().front();
        test::SelectEntry(window, entry);
        MessageBoxAnswers answers;
        Click(window, "BtnScan");
        QTRY_COMPARE(answers.Texts(), QStringList{Message("MSG0504")});
        QVERIFY(entry->session == nullptr);
        QTest::qWait(50);
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
    }

    // The category boxes of the start page: "ChkRecoverAll" shows all, some or none of them,
    // a click on it sets all six, "Start" needs one, and each box takes its group's types.
    void theCategoryBoxesDriveTheGroupBoxStartAndTheTypes_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("allState");
        QTest::addColumn<bool>("startEnabled");
        const QStringList six = {"ChkPhoto",  "ChkMusic",   "ChkVideo",
                                 "ChkOffice", "ChkArchive", "ChkOther"};
        QTest::newRow("as it starts") << QStringList{} << int(Qt::Checked) << true;
        QTest::newRow("one unchecked")
            << QStringList{"ChkMusic"} << int(Qt::PartiallyChecked) << true;
        QTest::newRow("all six unchecked") << six << int(Qt::Unchecked) << false;
        QTest::newRow("all unchecked, one again")
            << (six + QStringList{"ChkVideo"}) << int(Qt::PartiallyChecked) << true;
        QTest::newRow("the group box over some")
            << QStringList{"ChkPhoto", "ChkRecoverAll"} << int(Qt::Checked) << true;
        QTest::newRow("the group box over all")
            << QStringList{"ChkRecoverAll"} << int(Qt::Unchecked) << false;
        QTest::newRow("the group box over none")
            << (six + QStringList{"ChkRecoverAll"}) << int(Qt::Checked) << true;
    }
    void theCategoryBoxesDriveTheGroupBoxStartAndTheTypes() {
        QFETCH(QStringList, clicks);
        QFETCH(int, allState);
        QFETCH(bool, startEnabled);
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        for (const QString& name : clicks) {
            Click(window, qPrintable(name));
        }
        QCOMPARE(int(window.FindControl<QCheckBox>("ChkRecoverAll")->checkState()), allState);
        QCOMPARE(window.FindControl("BtnStart")->isEnabled(), startEnabled);
        // A type of each category is selected exactly when its box is checked.
        const std::pair<const char*, const char*> types[] = {{"ChkPhoto", "jpg"},
                                                             {"ChkMusic", "mp3"},
                                                             {"ChkVideo", "avi"},
                                                             {"ChkOffice", "pdf"},
                                                             {"ChkArchive", "zip"}};
        for (const auto& [box, type] : types) {
            QCOMPARE(SelectedTypes().count(type) == 1,
                     window.FindControl<QCheckBox>(box)->isChecked());
        }
    }

    void imageCreationModeOffersNothingToScanOrRecover() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12")});
        CMainWnd& window = under.Window();
        Click(window, "BtnCreateImageMode");
        QVERIFY(window.CreateImageMode());
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
        QVERIFY(window.FindControl("BtnScan")->isHidden());
        QVERIFY(window.FindControl("TabRecover")->isHidden());
        DiskEntry* entry = window.Disks()->Entries().front();
        QTreeWidgetItem* row = window.Disks()->RowOf(entry);
        QVERIFY(row->isHidden());
        QCOMPARE(ControlText(window.FindControl("TabScan")), Message("MSG0211"));

        // Back to recovery: the image rows, the scan button and the results tab return.
        Click(window, "BtnPrev");
        QCOMPARE(window.CurrentPage(), int(kStartPage));
        Click(window, "BtnDeepRecovery");
        QVERIFY(!window.CreateImageMode());
        QVERIFY(!row->isHidden());
        QVERIFY(!window.FindControl("BtnScan")->isHidden());
        QVERIFY(!window.FindControl("TabRecover")->isHidden());
        QCOMPARE(ControlText(window.FindControl("TabScan")), Message("MSG0503"));
    }

    void backFromTheResultsGoesToThePageTheScanStartedFrom_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("page");
        QTest::newRow("disk page") << "TabScan" << int(kDiskPage);
        QTest::newRow("file-type page") << "TabFileType" << int(kFileTypePage);
    }
    void backFromTheResultsGoesToThePageTheScanStartedFrom() {
        QFETCH(QString, tab);
        QFETCH(int, page);
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12")});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        test::SelectEntry(window, window.Disks()->Entries().front());
        Click(window, qPrintable(tab));
        QCOMPARE(window.CurrentPage(), page);
        QVERIFY(test::ScanToResults(window));
        Click(window, "BtnPrev");
        QCOMPARE(window.CurrentPage(), page);
        Click(window, "TabRecover");  // stays open once a search has finished
        QCOMPARE(window.CurrentPage(), int(kResultsPage));
    }

    // A folder on the partition being recovered from is confirmed first (Linux has no drive
    // letters: the folder's writes reach the scanned device); only OK writes there.
    void aRecoveryFolderOnTheScannedPartitionAsksFirst() {
        std::string why;
        if (!testing::CanUseLoopDevices(&why)) {
            QSKIP(why.c_str());
        }
        QTemporaryDir work;
        // NTFS through ntfs-3g: FUSE mounts work where the kernel has no FAT driver.
        const fs::path volume = fs::path(work.path().toStdString()) / "volume.img";
        fs::copy_file(testing::FixtureImagePath("ntfs512"), volume);
        testing::LoopDevice loop(volume, testing::LoopAccess::kReadWrite);
        QVERIFY(loop.attached());
        testing::ScopedMount mount(loop.path(), fs::path(work.path().toStdString()) / "mnt", "rw",
                                   "ntfs-3g");
        QVERIFY(mount.mounted());

        test::MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        DiskEntry* entry = EntryOfDevice(window, loop.path());
        QVERIFY2(entry != nullptr, loop.path().c_str());
        test::SelectEntry(window, entry);
        QVERIFY(test::ScanToResults(window));
        test::CheckCategory(window, 0);
        QVERIFY(window.Results()->CheckedCount() > 0);

        const fs::path target = mount.folder() / "recovered";
        fs::create_directories(target);
        {
            MessageBoxAnswers refuse({2});
            FileDialogAnswer choice(QString::fromStdString(target.string()));
            Click(window, "BtnRecover");
            QCOMPARE(refuse.Texts(), QStringList{Message("MSG0805")});
        }
        QVERIFY(fs::is_empty(target));
        const QStringList asked = Recover(window, QString::fromStdString(target.string()));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.front(), Message("MSG0805"));
        // The FUSE mount may show the folder as it was listed before for a moment.
        QTRY_COMPARE(FilesBelow(target).size(), window.Results()->CheckedCount());
    }

    void aDoubleClickFoldsARowWithRowsUnderItAndScansAnyOther() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12")});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        DiskList& list = *window.Disks()->List();
        QTreeWidgetItem* group = list.topLevelItem(0);
        QVERIFY(list.NodeExpanded(group));
        const auto doubleClick = [&](QTreeWidgetItem* row) {
            // A double click begins with a click.
            const QPoint centre = list.visualItemRect(row).center();
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
        };
        QTreeWidgetItem* image = window.Disks()->RowOf(window.Disks()->Entries().front());
        doubleClick(group);
        QVERIFY(!list.NodeExpanded(group));
        QVERIFY(!list.visualItemRect(image).isValid());
        doubleClick(group);
        QVERIFY(list.NodeExpanded(group));
        QVERIFY(list.visualItemRect(image).isValid());
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
        doubleClick(image);
        QVERIFY(QTest::qWaitFor([&] { return window.CurrentPage() == kResultsPage; }, 60000));
    }

    // Started without the rights to read disks, the program lists them, and a scan of one names
    // the device and says how to start with the rights. The test gives up its own rights while
    // the scan runs.
    void aDiskThatCannotBeReadForWantOfRightsSaysHowToGetThem() {
        std::string why;
        if (!testing::CanUseLoopDevices(&why)) {
            QSKIP(why.c_str());
        }
        QTemporaryDir work;
        const fs::path folder = work.path().toStdString();
        const fs::path volume = folder / "volume.img";
        fs::copy_file(testing::FixtureImagePath("fat12"), volume);
        testing::LoopDevice loop(volume);
        QVERIFY(loop.attached());
        // The scan logs stay usable without the rights; only the device is closed to the scan.
        fs::permissions(folder, fs::perms::all);
        fs::create_directories(folder / "ScanLog");
        fs::permissions(folder / "ScanLog", fs::perms::all);

        test::MainWindowUnderTest under(work.path(), {}, "/");
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        DiskEntry* entry = EntryOfDevice(window, loop.path());
        QVERIFY2(entry != nullptr, loop.path().c_str());
        test::SelectEntry(window, entry);
        MessageBoxAnswers answers;
        {
            const WithoutRights nobody;
            QVERIFY(nobody.dropped);
            Click(window, "BtnScan");
        }
        QCOMPARE(answers.Texts().size(), 1);
        const QString text = answers.Texts().front();
        QVERIFY2(text.contains(QString::fromStdString(loop.path())), qPrintable(text));
        QVERIFY(text.contains("pkexec torvane"));
        QCOMPARE(text, QString::fromStdString(
                           FormatText(Message("MSG0506").toStdString(), {loop.path()})));
        QVERIFY(entry->session == nullptr);
    }

    void enterAndEscapeLeaveTheWindowAsItIs() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        Click(window, "BtnStart");
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&window, key);
            QTest::keyClick(window.FindControl("BtnScan"), key);
        }
        QVERIFY(window.isVisible());
        QCOMPARE(window.CurrentPage(), int(kDiskPage));
    }

    void maximisingSwapsTheCaptionButtons() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        QVERIFY(window.FindControl("restorebtn")->isHidden());
        Click(window, "maxbtn");
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(window.FindControl("maxbtn")->isHidden());
        QVERIFY(!window.FindControl("restorebtn")->isHidden());
        Click(window, "restorebtn");
        QTRY_VERIFY(!window.isMaximized());
        QTRY_VERIFY(window.FindControl("restorebtn")->isHidden());
    }

    // A language chosen in the menu re-texts the page on show, the start page, the mode hint and
    // the disk information of the selected row at once.
    void aLanguageFromTheMenuChangesEveryTextAtOnce() {
        QTemporaryDir work;
        const QString image = FixtureImage("fat12");
        MainWindowUnderTest under(work.path(), {image});
        CMainWnd& window = under.Window();
        window.Notify({"onhot", "BtnDeletedRecovery", window.FindControl("BtnDeletedRecovery"),
                       nullptr, 0, 0});
        Click(window, "BtnDeletedRecovery");
        test::SelectEntry(window, window.Disks()->Entries().front());
        for (const char* language : {"Deutsch", "English"}) {
            Click(window, "BtnAssist");
            QTest::mouseClick(window.findChild<AssistMenu*>()->LanguageEntry(language),
                              Qt::LeftButton);
            QTRY_COMPARE(ControlText(window.FindControl("TabScan")), Message("MSG0503"));
            QCOMPARE(LanguageTable::Instance().CurrentLanguage(), std::string(language));
            QCOMPARE(ControlText(window.FindControl("Txt1")), Message("MSG0501"));
            QCOMPARE(ControlText(window.FindControl("BtnStart")), Message("MSG1219"));
            QCOMPARE(ControlText(window.FindControl("TxtMainInfo")), Message("MSG0101"));
            // The panel's labels may be cut short on screen; their tool tips hold the whole text.
            QCOMPARE(window.FindControl("Label1")->toolTip(),
                     QString::fromStdString(FormatText(Message("MSG0209").toStdString() + " %s",
                                                       {image.toStdString()})));
        }
    }

    // The help pages the program ships, the language in use marked, and the disk choice.
    void theAssistantMenuOpensOurPagesAndMarksTheLanguage() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {});
        CMainWnd& window = under.Window();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        for (const char* item : {"item_help", "item_faq", "item_about", "item_support"}) {
            Click(window, "BtnAssist");
            auto* menu = window.findChild<AssistMenu*>();
            QVERIFY(menu != nullptr);
            QVERIFY(!menu->LanguageEntry("English")->icon().isNull());
            QVERIFY(menu->LanguageEntry("Deutsch")->icon().isNull());
            QTest::mouseClick(menu->FindControl<QPushButton>(item), Qt::LeftButton);
            QTRY_VERIFY(window.findChild<AssistMenu*>() == nullptr);
        }
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened.size(), 4);
        for (const QUrl& url : catcher.opened) {
            QVERIFY2(QFile::exists(url.toLocalFile()), qPrintable(url.toString()));
        }
        QVERIFY(catcher.opened[0].toLocalFile().endsWith("help/help.html"));

        QVERIFY(!window.Disks()->ShowAllDisks());
        Click(window, "BtnAssist");
        QTest::mouseClick(
            window.findChild<AssistMenu*>()->FindControl<QPushButton>("item_all_disks"),
            Qt::LeftButton);
        QVERIFY(window.Disks()->ShowAllDisks());
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::MainWindowTest)
#include "main_window_test.moc"
