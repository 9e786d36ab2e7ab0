// The file list showing a folder of the folder view, on a real fast scan of a FAT image whose
// folder "Trip" (three files and a subfolder of two) was deleted with everything in it: the
// listing, walking down, checks that a checked folder owns, the counts, and a recovery of the
// checked folders and files that copies each file once.
#include "engine/found_file.h"
#include "results/type_selection.h"
#include "results_rig.h"
#include "ui/kit/list_ex.h"
#include "ui/results/file_list_header.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/folder_view.h"
#include "ui/results/results_page.h"
#include "ui/results/results_page_layout.h"
#include "ui/text/size_text.h"
#include "workflow/file_recovery.h"
#include "workflow/recovery_folder.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace torvane::ui {

namespace {

QStringList Names(const FileListModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, static_cast<int>(FileColumn::kName)).data().toString();
    return names;
}

int RowOf(const FileListModel& model, const QString& name) {
    return static_cast<int>(Names(model).indexOf(name));
}

Qt::CheckState StateOf(const FileListModel& model, const QString& name) {
    return static_cast<Qt::CheckState>(
        model.index(RowOf(model, name), 0).data(Qt::CheckStateRole).toInt());
}

bool Checkable(const FileListModel& model, const QString& name) {
    return model.flags(model.index(RowOf(model, name), 0)).testFlag(Qt::ItemIsUserCheckable);
}

// Turns the views to the type or the folder view, as a click on its tab does.
void ShowView(QWidget* layout, const char* view) {
    auto* views = layout->findChild<QTabWidget*>(kViewsName);
    views->setCurrentWidget(views->findChild<QWidget*>(view));
}

uint64_t BytesOf(const QStringList& paths) {
    const QMap<QString, QByteArray> files = test::TripFiles();
    uint64_t bytes = 0;
    for (const QString& path : paths)
        bytes += static_cast<uint64_t>(files.value(path).size());
    return bytes;
}

}  // namespace

class FolderListTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseShippedLanguage("English");
        QVERIFY(images_.isValid());
        const QString image = images_.filePath("trip.img");
        const QString made = test::MakeTripImage(images_.path(), image);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        typesPage_ = test::LoadPage("FileType");
        types_ = std::make_unique<FileTypePage>(typesPage_.get());
        types_->SelectAllTypes();
        const QString scanned = scan_.Scan(image.toStdString(), BuildTypeFilter(SelectedTypes()));
        QVERIFY2(scanned.isEmpty(), qPrintable(scanned));
    }

    void init() {
        page_.reset();
        layout_ = test::LoadPage("RecoverFile");
        QVERIFY(layout_ != nullptr);
        page_ = std::make_unique<ResultsPage>(layout_.get());
        page_->ShowResults(&scan_.results, &scan_.session->engine());
        layout_->resize(1000, 600);
        layout_->show();
        trip_ = page_->Folders()->FindChild(nullptr, "Trip");
        QVERIFY(trip_ != nullptr);
        QVERIFY(page_->Folders()->FolderOf(trip_)->isDeleted != 0);
    }

    void aSelectedFolderListsItsChildrenAndADoubleClickWalksDown() {
        FileListModel& model = *page_->ListModel();
        QSignalSpy previews(page_.get(), &ResultsPage::previewRequested);
        ShowView(layout_.get(), kFolderViewName);
        trip_->treeWidget()->setCurrentItem(trip_);
        QCOMPARE(std::string(page_->ListedFolder()->Name()), std::string("Trip"));
        QCOMPARE(Names(model), (QStringList{"Sub", "Beach.jpg", "Notes.txt", "Plan.txt"}));
        QVERIFY(page_->Location()->isVisibleTo(layout_.get()));
        QCOMPARE(page_->Location()->text(), QString("/Trip/"));
        QCOMPARE(model.index(1, static_cast<int>(FileColumn::kPath)).data().toString(),
                 QString("/Trip/"));
        QCOMPARE(model.index(2, static_cast<int>(FileColumn::kSize)).data().toString(),
                 QString::fromStdString(FormatSize(300)));

        // A file row is previewed as in the type view.
        page_->FileList()->setCurrentIndex(model.index(RowOf(model, "Notes.txt"), 1));
        QCOMPARE(previews.size(), 1);
        QCOMPARE(std::string(previews.last().at(0).value<FoundFile>().Name()),
                 std::string("Notes.txt"));

        // Sorting and the name filter act on the listing.
        page_->SortBy(static_cast<int>(FileColumn::kName));
        QCOMPARE(Names(model), (QStringList{"Beach.jpg", "Notes.txt", "Plan.txt", "Sub"}));
        layout_->findChild<QLineEdit*>(kNameFilterName)->setText("TXT");
        QCOMPARE(Names(model), (QStringList{"Notes.txt", "Plan.txt"}));
        layout_->findChild<QLineEdit*>(kNameFilterName)->clear();

        const QRect sub = page_->FileList()->visualRect(model.index(RowOf(model, "Sub"), 1));
        // A double click begins with a click.
        QTest::mouseClick(page_->FileList()->viewport(), Qt::LeftButton, {}, sub.center());
        QTest::mouseDClick(page_->FileList()->viewport(), Qt::LeftButton, {}, sub.center());
        QCOMPARE(std::string(page_->ListedFolder()->Name()), std::string("Sub"));
        QCOMPARE(Names(model), (QStringList{"Map.txt", "View.jpg"}));
        QCOMPARE(page_->Location()->text(), QString("/Trip/Sub/"));

        // The type view shows its node again, the folder view its folder.
        ShowView(layout_.get(), kTypeViewName);
        QVERIFY(page_->ListedFolder() == nullptr);
        QVERIFY(!page_->Location()->isVisibleTo(layout_.get()));
        QCOMPARE(Names(model).size(), 2);  // the JPEG node: Beach, View
        ShowView(layout_.get(), kFolderViewName);
        QCOMPARE(Names(model), (QStringList{"Map.txt", "View.jpg"}));
    }

    void aCheckedFolderOwnsItsFilesInTheCountsAndTheRecovery() {
        FileListModel& model = *page_->ListModel();
        ShowView(layout_.get(), kFolderViewName);
        trip_->treeWidget()->setCurrentItem(trip_);
        // A file checked in the listing is the type view's file.
        QVERIFY(model.setData(model.index(RowOf(model, "Notes.txt"), 0), Qt::Checked,
                              Qt::CheckStateRole));
        QCOMPARE(page_->NodeItem("txt")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(page_->CheckedCount(), size_t{1});
        // And Loose.txt, which lies in no checked folder, through the type view.
        ShowView(layout_.get(), kTypeViewName);
        page_->TypeTree()->setCurrentItem(page_->NodeItem("txt"));
        QVERIFY(model.setData(model.index(RowOf(model, "Loose.txt"), 0), Qt::Checked,
                              Qt::CheckStateRole));
        ShowView(layout_.get(), kFolderViewName);

        QSignalSpy summaries(page_.get(), &ResultsPage::selectionChanged);
        trip_->setCheckState(0, Qt::Checked);
        for (const QString& name : QStringList{"Sub", "Beach.jpg", "Notes.txt", "Plan.txt"}) {
            QCOMPARE(StateOf(model, name), Qt::Checked);
            QVERIFY(!Checkable(model, name));
        }
        QCOMPARE(page_->AllBox()->checkState(), Qt::Checked);
        // Space on a row of the checked folder leaves it checked.
        page_->FileList()->setCurrentIndex(model.index(RowOf(model, "Sub"), 1));
        QTest::keyClick(page_->FileList(), Qt::Key_Space);
        QCOMPARE(StateOf(model, "Sub"), Qt::Checked);
        const QStringList all = test::TripFiles().keys();
        QCOMPARE(page_->CheckedCount(), size_t{6});  // five below Trip, Notes.txt among them
        QCOMPARE(page_->CheckedBytes(), BytesOf(all));
        QCOMPARE(summaries.last().at(0).value<uint64_t>(), BytesOf(all));
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{6});

        const workflow::FoundFileList files = page_->CheckedFiles();
        QCOMPARE(files.size(), size_t{1});
        std::vector<FoundFile> records;
        QCOMPARE(files.ReadAll(&records), err::kSuccess);
        QCOMPARE(std::string(records.front().Name()), std::string("Loose.txt"));
        const std::vector<FoundFile> folders = page_->CheckedFolders();
        QCOMPARE(folders.size(), size_t{1});

        // Recovered as the window does it: each file once, byte for byte.
        QTemporaryDir out;
        const std::filesystem::path folder = workflow::RecoveryFolderPath(out.path().toStdString());
        IFileRecoveryParse& engine = scan_.session->engine();
        QCOMPARE(workflow::RecoverFiles(engine, files, folder, {}).recovered, size_t{1});
        const FoundFile* items[] = {&folders.front()};
        workflow::RecoveryOptions inTheirTree;
        inTheirTree.keepPaths = true;
        QCOMPARE(workflow::RecoverFiles(engine, items, folder, {}, inTheirTree).recovered,
                 size_t{1});
        QMap<QString, QByteArray> recovered;
        for (QDirIterator it(out.path(), QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile file(it.next());
            if (!it.fileInfo().isFile())
                continue;
            QVERIFY(file.open(QIODevice::ReadOnly));
            recovered.insert(QDir(out.path()).relativeFilePath(file.fileName()), file.readAll());
        }
        const QMap<QString, QByteArray> expected = test::TripFiles();
        QVERIFY2(recovered.size() == expected.size(), qPrintable(recovered.keys().join(", ")));
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Loose.txt goes to its category folder, the others keep their tree.
            const QString path = it.key() == "Loose.txt" ? "document/Loose.txt" : it.key();
            QVERIFY2(recovered.value(path) == it.value(), qPrintable(path));
        }

        // Unchecked, the folder gives its files back; the own checks stay.
        trip_->setCheckState(0, Qt::Unchecked);
        QCOMPARE(page_->CheckedCount(), size_t{2});
        QCOMPARE(page_->CheckedBytes(), BytesOf({"Trip/Notes.txt", "Loose.txt"}));
        QCOMPARE(StateOf(model, "Notes.txt"), Qt::Checked);
        QCOMPARE(StateOf(model, "Plan.txt"), Qt::Unchecked);
        QCOMPARE(page_->AllBox()->checkState(), Qt::PartiallyChecked);
    }

    void theHeaderBoxOfAListingChecksItsFilesAndSubfolders() {
        FileListModel& model = *page_->ListModel();
        trip_->treeWidget()->setCurrentItem(trip_);
        // Space on a subfolder's row checks it in the folder view.
        page_->FileList()->setCurrentIndex(model.index(0, 1));
        QTest::keyClick(page_->FileList(), Qt::Key_Space);
        QCOMPARE(page_->CheckedFolders().size(), size_t{1});
        QTest::keyClick(page_->FileList(), Qt::Key_Space);
        QCOMPARE(page_->CheckedFolders().size(), size_t{0});
        page_->AllBox()->click();
        QTreeWidgetItem* sub = page_->Folders()->ChildItem(trip_, *model.RecordAt(0));
        QVERIFY(sub != nullptr);
        QCOMPARE(sub->checkState(0), Qt::Checked);
        QCOMPARE(trip_->checkState(0), Qt::Unchecked);
        QCOMPARE(page_->CheckedCount(), size_t{5});
        QCOMPARE(page_->CheckedFolders().size(), size_t{1});
        QCOMPARE(page_->CheckedFiles().size(), size_t{3});
        page_->AllBox()->click();
        QCOMPARE(page_->CheckedCount(), size_t{0});
    }

    void aCheckedFolderIsWalkedASliceAtATime() {
        const QStringList below = QStringList(test::TripFiles().keys()).filter("Trip/");
        page_->Folders()->SetWalkSlice(1);
        QSignalSpy summaries(page_.get(), &ResultsPage::selectionChanged);
        trip_->setCheckState(0, Qt::Checked);
        QVERIFY(page_->Folders()->Walking());
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{3});  // Sub not walked yet
        QTRY_VERIFY(!page_->Folders()->Walking());
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{5});
        QCOMPARE(summaries.last().at(0).value<uint64_t>(), BytesOf(below));
    }

    void theRecoveryListsDoNotWaitForTheWalk() {
        page_->Folders()->SetWalkSlice(1);
        page_->NodeItem("txt")->setCheckState(0, Qt::Checked);  // Notes, Plan, Map, Loose
        trip_->setCheckState(0, Qt::Checked);
        QVERIFY(page_->Folders()->Walking());
        QCOMPARE(page_->CheckedFiles().size(), size_t{1});  // Loose.txt
        QVERIFY(!page_->Folders()->Walking());
        QCOMPARE(page_->CheckedCount(), size_t{6});
    }

  private:
    QTemporaryDir images_;
    test::ScannedImage scan_;
    std::unique_ptr<QWidget> typesPage_;
    std::unique_ptr<FileTypePage> types_;
    std::unique_ptr<QWidget> layout_;
    std::unique_ptr<ResultsPage> page_;
    QTreeWidgetItem* trip_ = nullptr;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FolderListTest)
#include "folder_list_test.moc"
