// The results page on a real fast scan of a FAT image whose files were deleted: the type tree,
// the paged file list with its sorting, filters and check boxes, and the folder view.
#include "ui/results/results_page.h"
#include "results/type_selection.h"
#include "results_rig.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"
#include "ui/results/file_list_header.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/folder_view.h"
#include "ui/results/results_page_layout.h"
#include "ui/text/language_table.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

namespace torvane::ui {

namespace {

QStringList Column(const FileListModel& model, FileColumn column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, static_cast<int>(column)).data().toString();
    return texts;
}

QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

void ClickRowCheck(FileListModel& model, int row, bool on) {
    QVERIFY(
        model.setData(model.index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
}

int CheckedRows(const FileListModel& model) {
    int checked = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        checked += model.index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
    return checked;
}

}  // namespace

class ResultsPageTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseShippedLanguage("English");
        QVERIFY(images_.isValid());
        image_ = images_.filePath("results.img");
        const QString made = test::MakeResultsImage(images_.path(), image_);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        typesPage_ = test::LoadPage("FileType");
        QVERIFY(typesPage_ != nullptr);
        types_ = std::make_unique<FileTypePage>(typesPage_.get());
        types_->SelectAllTypes();
        const QString scanned = scan_.Scan(image_.toStdString(), BuildTypeFilter(SelectedTypes()));
        QVERIFY2(scanned.isEmpty(), qPrintable(scanned));
    }

    // Every test starts from a freshly loaded page: nothing checked, filtered or sorted.
    void init() {
        page_.reset();
        resultsPage_ = test::LoadPage("RecoverFile");
        QVERIFY(resultsPage_ != nullptr);
        page_ = std::make_unique<ResultsPage>(resultsPage_.get());
        page_->ShowResults(&scan_.results, &scan_.session->engine());
    }

    void theLayoutsHoldEveryControlThePagesLookUp() {
        for (const char* layout : {"RecoverFile", "FileType"}) {
            test::WarningCollector warnings;
            QVERIFY(test::LoadPage(layout) != nullptr);
            QVERIFY2(warnings.Messages().isEmpty(), qPrintable(warnings.Messages().join('\n')));
        }
        for (const char* name : kRecoverFileControls)
            QVERIFY2(resultsPage_->findChild<QWidget*>(name) != nullptr, name);
        QVERIFY(resultsPage_->findChild<QTextEdit*>(kPreviewName)->isReadOnly());
        QVERIFY(page_->AllBox() != nullptr);
        QCOMPARE(page_->AllBox()->objectName(), QString("ChkAllListSel"));
    }

    void typeTree_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("types");  // the type column, sorted
        QTest::newRow("three spellings of JPEG share one node")
            << "jpg" << 0 << "JPG/JPEG (3)" << QStringList{"JPG", "jpeg", "jpg"};
        QTest::newRow("a name without extension")
            << "unknow" << 5 << "UNKNOW Files (1)" << QStringList{"file"};
        QTest::newRow("rm is the video option's")
            << "rm" << 2 << "RM Video Files (1)" << QStringList{"rm"};
        QTest::newRow("a type of no option")
            << "zzq" << 5 << "ZZQ Files (520)" << QStringList(500, "zzq");
        QTest::newRow("text files") << "txt" << 3 << "TXT Files (10)" << QStringList(10, "txt");
    }
    void typeTree() {
        QFETCH(QString, key);
        QFETCH(int, category);
        QFETCH(QString, label);
        QFETCH(QStringList, types);
        QTreeWidgetItem* node = page_->NodeItem(key.toStdString());
        QVERIFY(node != nullptr);
        QCOMPARE(node->parent(), page_->CategoryItem(category));
        QCOMPARE(node->text(0), label);
        QVERIFY(!node->icon(0).isNull());
        page_->TypeTree()->setCurrentItem(node);
        QStringList shown = Column(*page_->ListModel(), FileColumn::kType);
        shown.sort(Qt::CaseSensitive);
        QCOMPARE(shown, types);
    }

    void categoriesCountTheirFilesAndUnknownNamesComeLast() {
        QCOMPARE(ChildTexts(page_->CategoryItem(5)),
                 (QStringList{"ZZQ Files (520)", "UNKNOW Files (1)"}));
        QCOMPARE(page_->CategoryItem(0)->text(0), QString("Pictures (3)"));
        QCOMPARE(page_->CategoryItem(3)->text(0), QString("Documents (10)"));
        QCOMPARE(page_->CategoryItem(5)->text(0), QString("Other Files (521)"));
        QVERIFY(page_->CategoryItem(1)->isHidden());  // no audio found
        QVERIFY(page_->CategoryItem(4)->isHidden());
        QCOMPARE(page_->ResultCount(), size_t{535});
    }

    void theFirstNodeIsShownAndItsFirstRowPreviewed() {
        QSignalSpy previews(page_.get(), &ResultsPage::previewRequested);
        page_->ShowResults(&scan_.results, &scan_.session->engine());
        QCOMPARE(page_->TypeTree()->currentItem(), page_->NodeItem("jpg"));
        QCOMPARE(page_->FileList()->currentIndex().row(), 0);
        QCOMPARE(previews.size(), 1);
        const auto file = previews.first().first().value<FoundFile>();
        QCOMPARE(QString::fromStdString(std::string(file.Name())),
                 page_->ListModel()->index(0, 1).data().toString());
    }

    void rowsShowTheEngineFolderAndTheRecordTimes() {
        const FileListModel& model = *page_->ListModel();
        QCOMPARE(Column(model, FileColumn::kPath), QStringList(3, "/Camera Roll/"));
        for (const QString& time : Column(model, FileColumn::kModified))
            QVERIFY2(time.startsWith("20"), qPrintable(time));
        QStringList names = Column(model, FileColumn::kName);
        names.sort();
        QCOMPARE(names, (QStringList{"Day a.JPG", "Day b.jpeg", "day c.jpg"}));
    }

    void oneOfTenCheckedMakesTheNodeAndItsCategoryHalfChecked() {
        QSignalSpy summaries(page_.get(), &ResultsPage::selectionChanged);
        QTreeWidgetItem* node = page_->NodeItem("txt");
        page_->TypeTree()->setCurrentItem(node);
        FileListModel& model = *page_->ListModel();
        // The first check as a user gives it: a click on the row's check box.
        resultsPage_->resize(1000, 420);
        resultsPage_->show();
        QTreeView* list = page_->FileList();
        const QRect cell = list->visualRect(model.index(0, 0));
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = cell;
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int{Qt::Checked});
        QCOMPARE(node->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(page_->CategoryItem(3)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(page_->AllBox()->checkState(), Qt::PartiallyChecked);
        const uint64_t bytes = scan_.results.size() > 0 ? model.RecordAt(0)->size : 0;
        QCOMPARE(summaries.last().at(0).value<uint64_t>(), bytes);
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{1});
        TextSection& messages = LanguageTable::Instance().GetSection("Messages");
        const std::string summary =
            FormatText(LanguageTable::LookUp(messages, "MSG0804"),
                       {FormatSize(static_cast<int64_t>(bytes)), int64_t{1}});
        QCOMPARE(QString::fromStdString(summary),
                 QString("Selected: %1 Bytes in 1 file(s)").arg(bytes));

        for (int row = 1; row < 10; ++row)
            ClickRowCheck(model, row, true);
        QCOMPARE(node->checkState(0), Qt::Checked);
        QCOMPARE(page_->CategoryItem(3)->checkState(0), Qt::Checked);
        QCOMPARE(page_->AllBox()->checkState(), Qt::Checked);
        uint64_t all = 0;
        for (int n = 0; n < 10; ++n)
            all += static_cast<uint64_t>(test::LetterSize(n));
        QCOMPARE(page_->CheckedBytes(), all);
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{10});

        // Space on the current row, as the keyboard gives it.
        list->setCurrentIndex(model.index(4, 1));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(model.index(4, 0).data(Qt::CheckStateRole).toInt(), int{Qt::Unchecked});
        QCOMPARE(node->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(page_->CheckedCount(), size_t{9});
    }

    void aCheckedCategoryChecksEveryFileOfItsTypes() {
        page_->CategoryItem(5)->setCheckState(0, Qt::Checked);
        QCOMPARE(page_->CheckedCount(), size_t{521});
        QCOMPARE(page_->NodeItem("zzq")->checkState(0), Qt::Checked);
        // Another node of the category, and a later page of the first, show their files checked.
        page_->TypeTree()->setCurrentItem(page_->NodeItem("unknow"));
        QCOMPARE(CheckedRows(*page_->ListModel()), 1);
        QCOMPARE(page_->AllBox()->checkState(), Qt::Checked);
        page_->TypeTree()->setCurrentItem(page_->NodeItem("zzq"));
        page_->Pages()->NextButton()->click();
        QCOMPARE(CheckedRows(*page_->ListModel()), 20);
        // Files of other categories stay as they were.
        page_->TypeTree()->setCurrentItem(page_->NodeItem("jpg"));
        QCOMPARE(CheckedRows(*page_->ListModel()), 0);
        QCOMPARE(page_->AllBox()->checkState(), Qt::Unchecked);

        const workflow::FoundFileList checked = page_->CheckedFiles();
        QCOMPARE(checked.size(), size_t{521});
        std::vector<FoundFile> records;
        QCOMPARE(checked.ReadAll(&records), err::kSuccess);
        QVERIFY(std::all_of(records.begin(), records.end(), [](const FoundFile& file) {
            return file.Name() == "my notes" || file.Name().ends_with(".zzq");
        }));

        page_->CategoryItem(5)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(page_->CheckedCount(), size_t{0});
        QCOMPARE(page_->CheckedBytes(), uint64_t{0});
    }

    void theHeaderBoxChecksTheWholeNodeOnEveryPage() {
        page_->TypeTree()->setCurrentItem(page_->NodeItem("zzq"));
        QCOMPARE(page_->ListModel()->rowCount(), 500);
        QVERIFY(page_->Pages()->isVisibleTo(resultsPage_.get()));
        QCOMPARE(page_->Pages()->PageCount(), 2);
        page_->AllBox()->click();
        QCOMPARE(page_->CheckedCount(), size_t{520});
        QCOMPARE(page_->NodeItem("zzq")->checkState(0), Qt::Checked);
        QCOMPARE(page_->CategoryItem(5)->checkState(0), Qt::PartiallyChecked);
        QVERIFY(page_->Pages()->PageButton(0)->isChecked());
        page_->Pages()->NextButton()->click();
        QCOMPARE(page_->ListModel()->rowCount(), 20);
        QCOMPARE(CheckedRows(*page_->ListModel()), 20);
        QTRY_VERIFY(page_->Pages()->PageButton(1)->isChecked());
        page_->AllBox()->click();
        QCOMPARE(page_->CheckedCount(), size_t{0});
        QCOMPARE(page_->NodeItem("zzq")->checkState(0), Qt::Unchecked);
    }

    void sortingTurnsRoundOnTheSecondClickAndCoversEveryPage() {
        page_->TypeTree()->setCurrentItem(page_->NodeItem("txt"));
        const FileListModel& model = *page_->ListModel();
        QList<int> sizes;
        for (int n = 0; n < 10; ++n)
            sizes << test::LetterSize(n);
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        const auto shownSizes = [&model] {
            QList<int> shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown << static_cast<int>(model.RecordAt(row)->size);
            return shown;
        };
        FileListHeader* header = page_->FileList()->findChild<FileListHeader*>();
        resultsPage_->resize(1000, 420);
        resultsPage_->show();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
        QCOMPARE(shownSizes(), sizes);
        QVERIFY(header->SectionImage(2).contains("list_header_desc.png"));
        page_->SortBy(static_cast<int>(FileColumn::kSize));
        std::reverse(sizes.begin(), sizes.end());
        QCOMPARE(shownSizes(), sizes);
        QVERIFY(header->SectionImage(2).contains("list_header_asc.png"));

        page_->SortBy(static_cast<int>(FileColumn::kName));
        QStringList names;
        for (int n = 0; n < 10; ++n)
            names << QString("letter %1.txt").arg(n);
        QCOMPARE(Column(model, FileColumn::kName), names);
        QVERIFY(header->SectionImage(1).contains("list_header_asc.png"));
        QVERIFY(header->SectionImage(2).contains("list_header_bg.png"));

        // 520 files over two pages: the last page holds the end of the whole order.
        page_->TypeTree()->setCurrentItem(page_->NodeItem("zzq"));
        page_->SortBy(static_cast<int>(FileColumn::kName));  // FileName was 1: descending
        QCOMPARE(page_->ListModel()->index(0, 1).data().toString(), QString("Pic 520.zzq"));
        page_->Pages()->NextButton()->click();
        QCOMPARE(page_->ListModel()->index(19, 1).data().toString(), QString("Pic 001.zzq"));
    }

    void filtersNarrowTheRowsAndKeepTheirChecks() {
        page_->TypeTree()->setCurrentItem(page_->NodeItem("txt"));
        FileListModel& model = *page_->ListModel();
        page_->SortBy(static_cast<int>(FileColumn::kName));
        ClickRowCheck(model, 3, true);  // letter 3.txt, 200 bytes
        ClickRowCheck(model, 8, true);  // letter 8.txt, 700 bytes
        auto* name = resultsPage_->findChild<QLineEdit*>("NameFilterEdit");
        auto* atLeast = resultsPage_->findChild<QLineEdit*>("SizeMinEdit");
        auto* atMost = resultsPage_->findChild<QLineEdit*>("SizeMaxEdit");
        name->setText("LETTER 8");
        QCOMPARE(Column(model, FileColumn::kName), QStringList{"letter 8.txt"});
        QCOMPARE(CheckedRows(model), 1);
        QCOMPARE(page_->AllBox()->checkState(), Qt::Checked);
        name->clear();
        atLeast->setText("0.5 KB");
        atMost->setText("800");
        QCOMPARE(page_->ShownFileCount(), size_t{3});  // 600, 700, 800; 500 is below 512
        for (int row = 0; row < model.rowCount(); ++row) {
            const uint64_t size = model.RecordAt(row)->size;
            QVERIFY(size >= 512 && size <= 800);
        }
        // The header box acts on what the filters show.
        page_->AllBox()->click();
        QCOMPARE(page_->CheckedCount(), size_t{4});
        atLeast->clear();
        atMost->clear();
        QCOMPARE(page_->ShownFileCount(), size_t{10});
        QCOMPARE(CheckedRows(model), 4);
        QCOMPARE(page_->NodeItem("txt")->checkState(0), Qt::PartiallyChecked);
    }

    void theFolderViewListsDeletedFoldersAndChecksWholeOnes() {
        FolderView& folders = *page_->Folders();
        QTreeWidgetItem* roll = folders.FindChild(nullptr, "Camera Roll");
        QVERIFY(roll != nullptr);
        QVERIFY(folders.FolderOf(roll)->isDeleted != 0);
        QCOMPARE(roll->text(0), QString("Camera Roll (4, deleted)"));
        QCOMPARE(folders.FindChild(nullptr, "Letters")->text(0), QString("Letters (10)"));
        QVERIFY(folders.FindChild(nullptr, "Letters") != nullptr);
        QCOMPARE(roll->childCount(), 0);  // not read before it is opened
        QSignalSpy summaries(page_.get(), &ResultsPage::selectionChanged);
        roll->setCheckState(0, Qt::Checked);
        const std::vector<FoundFile> checked = page_->CheckedFolders();
        QCOMPARE(checked.size(), size_t{1});
        QCOMPARE(std::string(checked.front().Name()), std::string("Camera Roll"));
        QCOMPARE(page_->CheckedCount(), size_t{4});  // the folder's files
        uint64_t bytes = 0;
        for (const int filler : {3000, 2000, 1000})
            bytes += static_cast<uint64_t>(filler) + 22;
        bytes += 12;  // my notes
        QCOMPARE(page_->CheckedBytes(), bytes);
        QCOMPARE(summaries.last().at(0).value<uint64_t>(), bytes);
        page_->Folders()->FindChild(nullptr, "Letters")->setCheckState(0, Qt::Checked);
        QCOMPARE(page_->CheckedFolders().size(), size_t{2});

        // A folder has no preview; the pane says so instead.
        QSignalSpy previews(page_.get(), &ResultsPage::previewRequested);
        resultsPage_->findChild<QTreeWidget*>("FolderTree")->setCurrentItem(roll);
        QCOMPARE(previews.size(), 0);
        // The notice is a centred paragraph of its own, like the pane's other notices.
        auto* pane = resultsPage_->findChild<QTextEdit*>(kPreviewName);
        QCOMPARE(pane->toPlainText(),
                 QString("This is a folder. Select a file to see its preview.\n"));
        QCOMPARE(pane->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
    }

    void aLanguageSwitchRenamesWhatThePageWroteItself() {
        test::UseShippedLanguage("Deutsch");
        page_->ReapplyTexts();
        QCOMPARE(page_->CategoryItem(0)->text(0), QString("Bilder (3)"));
        QCOMPARE(page_->ListModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Dateiname"));
        QCOMPARE(resultsPage_->findChild<QLabel*>("SizeAtLeastLabel")->text(),
                 QString("Größe mindestens"));
        QCOMPARE(resultsPage_->findChild<QTabWidget*>("ResultViews")->tabText(0), QString("Typen"));
        QVERIFY(page_->Folders()->FindChild(nullptr, "Camera Roll")->text(0).contains("gelöscht"));
        test::UseShippedLanguage("English");
        page_->ReapplyTexts();
        QCOMPARE(page_->CategoryItem(0)->text(0), QString("Pictures (3)"));
    }

    void clearEmptiesEverything() {
        page_->NodeItem("jpg")->setCheckState(0, Qt::Checked);
        QSignalSpy summaries(page_.get(), &ResultsPage::selectionChanged);
        page_->Clear();
        QCOMPARE(page_->CheckedCount(), size_t{0});
        QCOMPARE(page_->ResultCount(), size_t{0});
        QCOMPARE(page_->ListModel()->rowCount(), 0);
        QVERIFY(resultsPage_->findChild<QTextEdit*>("PreviewEdit")->toPlainText().isEmpty());
        for (int group = 0; group < 6; ++group) {
            QVERIFY(page_->CategoryItem(group)->isHidden());
            QCOMPARE(page_->CategoryItem(group)->childCount(), 0);
        }
        QCOMPARE(summaries.last().at(1).value<size_t>(), size_t{0});
    }

    void theLayoutMayGoBeforeThePage() {
        resultsPage_.reset();
        page_.reset();
    }

  private:
    QTemporaryDir images_;
    QString image_;
    test::ScannedImage scan_;
    std::unique_ptr<QWidget> typesPage_;
    std::unique_ptr<FileTypePage> types_;
    std::unique_ptr<QWidget> resultsPage_;
    std::unique_ptr<ResultsPage> page_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::ResultsPageTest)
#include "results_page_test.moc"
