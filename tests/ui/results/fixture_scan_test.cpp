// The results page on the shared FAT16 fixture image: deleted files of nested folders and
// non-ASCII names land under their types with the folders the engine knows, and the folder view
// opens the deleted folder tree level by level.
#include "results/type_selection.h"
#include "results_rig.h"
#include "ui/kit/list_ex.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/folder_view.h"
#include "ui/results/results_page.h"

#include <QTest>
#include <QTreeWidget>

namespace torvane::ui {

class FixtureScanTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseShippedLanguage("English");
        typesLayout_ = test::LoadPage("FileType");
        types_ = std::make_unique<FileTypePage>(typesLayout_.get());
        types_->SelectAllTypes();
        const QString scanned =
            scan_.Scan(test::FixtureImage("fat16"), BuildTypeFilter(SelectedTypes()));
        QVERIFY2(scanned.isEmpty(), qPrintable(scanned));
        layout_ = test::LoadPage("RecoverFile");
        page_ = std::make_unique<ResultsPage>(layout_.get());
        page_->ShowResults(&scan_.results, &scan_.session->engine());
    }

    void deletedFilesShowUnderTheirTypeWithTheirFolder_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("in the root") << "jpg"
                                     << "deleted photo.jpg"
                                     << "/";
        QTest::newRow("non-ASCII folder and name") << "jpg"
                                                   << "gelöscht_画像.jpg"
                                                   << "/Pictures/Fotoğraf_ümlaut_日本/";
        // A deleted short name has lost its first letter.
        QTest::newRow("inside a deleted folder tree") << "png"
                                                      << "!ogo.png"
                                                      << "/Old Projects/!rc/!ib/";
        QTest::newRow("an empty file") << "txt"
                                       << "zero deleted.txt"
                                       << "/";
        QTest::newRow("a video") << "mp4"
                                 << "!uttake.mp4"
                                 << "/Videos/";
    }
    void deletedFilesShowUnderTheirTypeWithTheirFolder() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QTreeWidgetItem* node = page_->NodeItem(key.toStdString());
        QVERIFY2(node != nullptr, qPrintable(key));
        page_->TypeTree()->setCurrentItem(node);
        const FileListModel& model = *page_->ListModel();
        QStringList paths;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 1).data().toString() == name)
                paths << model.index(row, 5).data().toString();
        }
        QCOMPARE(paths, QStringList{path});
    }

    void everyResultIsInExactlyOneNode() {
        size_t listed = 0;
        for (int group = 0; group < 6; ++group) {
            const QTreeWidgetItem* category = page_->CategoryItem(group);
            for (int i = 0; i < category->childCount(); ++i)
                listed += page_->NodeOf(category->child(i))->files.size();
        }
        QCOMPARE(listed, scan_.results.size());
        QVERIFY(listed > 10);
    }

    void theFolderViewOpensTheDeletedTreeLevelByLevel() {
        FolderView& folders = *page_->Folders();
        QTreeWidgetItem* old = folders.FindChild(nullptr, "Old Projects");
        QVERIFY(old != nullptr);
        QVERIFY(folders.FolderOf(old)->isDeleted != 0);
        QVERIFY(folders.FindChild(nullptr, "Documents") != nullptr);
        old->setExpanded(true);
        QTreeWidgetItem* src = folders.FindChild(old, "!rc");
        QVERIFY(src != nullptr);
        QCOMPARE(src->childCount(), 0);
        src->setExpanded(true);
        QTreeWidgetItem* lib = folders.FindChild(src, "!ib");
        QVERIFY(lib != nullptr);
        lib->setExpanded(true);
        QCOMPARE(lib->childCount(), 0);  // files only below it
        QVERIFY(lib->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator);

        // A checked folder takes its loaded folders with it; only the top one is recovered.
        old->setCheckState(0, Qt::Checked);
        QCOMPARE(lib->checkState(0), Qt::Checked);
        QVERIFY(!(lib->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(page_->CheckedFolders().size(), size_t{1});
        QCOMPARE(page_->CheckedBytes(), uint64_t{4000 + 7000 + 3000 + 8946});
        old->setCheckState(0, Qt::Unchecked);
        QVERIFY(lib->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(page_->CheckedCount(), size_t{0});
    }

  private:
    test::ScannedImage scan_;
    std::unique_ptr<QWidget> typesLayout_;
    std::unique_ptr<FileTypePage> types_;
    std::unique_ptr<QWidget> layout_;
    std::unique_ptr<ResultsPage> page_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FixtureScanTest)
#include "fixture_scan_test.moc"
