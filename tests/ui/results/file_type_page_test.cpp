// The file-type page: the catalogue's options as check boxes, and the selection a search uses
// following them, so that a user can narrow a search to single types.
#include "results/type_selection.h"
#include "results_rig.h"
#include "ui/kit/language_switch.h"
#include "ui/results/file_type_catalogue.h"

#include <QCheckBox>
#include <QTest>
#include <QWidget>

#include <set>

namespace torvane::ui {

namespace {

const FileTypeOption& OptionNamed(std::string_view name) {
    for (const FileTypeOption& option : FileTypeCatalogue()) {
        if (option.name == name)
            return option;
    }
    qFatal("no option %s", std::string(name).c_str());
}

QString SelectedName(const std::string& extension) {
    const auto found = SelectedTypes().find(extension);
    if (found == SelectedTypes().end())
        return {};
    const FileTypeOption* option = OptionOfHandle(found->second);
    return option != nullptr
               ? QString::fromUtf8(option->name.data(), static_cast<qsizetype>(option->name.size()))
               : QString("?");
}

}  // namespace

class FileTypePageTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        test::UseShippedLanguage("English");
        layout_ = test::LoadPage("FileType");
        QVERIFY(layout_ != nullptr);
        page_ = std::make_unique<FileTypePage>(layout_.get());
        page_->SelectAllTypes();
    }

    void everyOptionHasACheckBoxInItsGroup() {
        QCOMPARE(FileTypeCatalogue().size(), size_t{124});
        std::set<std::string_view> names;
        for (const FileTypeOption& option : FileTypeCatalogue()) {
            QVERIFY2(names.insert(option.name).second, option.name.data());
            QCheckBox* box = page_->OptionBox(option);
            QVERIFY(box != nullptr);
            QCOMPARE(box->parentWidget()->objectName().toStdString(),
                     std::string(kFileTypeGroups[static_cast<size_t>(option.group)].name));
            QVERIFY2(!box->icon().isNull(), option.name.data());
            QVERIFY(box->isChecked());
        }
        QCOMPARE(page_->GroupBox(0)->text(), QString("Pictures"));
        test::UseShippedLanguage("Deutsch");
        ReapplyLanguage();
        QCOMPARE(page_->GroupBox(0)->text(), QString("Bilder"));
        test::UseShippedLanguage("English");
        ReapplyLanguage();
    }

    void theLaterOptionOfAnExtensionOwnsIt_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("option");  // empty: no option's key
        QTest::newRow("rm is video") << "rm"
                                     << "OptVideoRm";
        QTest::newRow("cr2 is the DNG option") << "cr2"
                                               << "OptPhotoDng";
        QTest::newRow("jpeg") << "jpeg"
                              << "OptPhotoJpg";
        QTest::newRow("the other files") << "other"
                                         << "OptOtherFileItem";
        QTest::newRow("the second PST option") << "pst"
                                               << "OptOfficePst2";
        QTest::newRow("webp") << "webp"
                              << "OptPhotoWebp";
        QTest::newRow("flac") << "flac"
                              << "OptAudioFlac";
        for (const char* none : {"k25", "mrw", "dng", "mqv"})
            QTest::newRow(none) << none << "";
    }
    void theLaterOptionOfAnExtensionOwnsIt() {
        QFETCH(QString, extension);
        QFETCH(QString, option);
        QCOMPARE(SelectedName(extension.toStdString()), option);
    }

    void singleTypesAndGroupsNarrowTheSelection() {
        page_->OptionBox(OptionNamed("OptPhotoPng"))->click();
        QVERIFY(!SelectedTypes().contains("png"));
        QCOMPARE(page_->GroupBox(0)->checkState(), Qt::PartiallyChecked);
        QVERIFY(BuildTypeFilter(SelectedTypes()).find("*.png") == std::string::npos);

        // Leaving out the audio group keeps rm with the video option.
        page_->SetGroupChecked(1, false);
        QVERIFY(!SelectedTypes().contains("mp3"));
        QCOMPARE(SelectedName("rm"), QString("OptVideoRm"));
        QVERIFY(!page_->OptionBox(OptionNamed("OptAudioMp3"))->isChecked());
        QCOMPARE(page_->GroupBox(1)->checkState(), Qt::Unchecked);

        page_->SetGroupChecked(5, false);
        QVERIFY(!SelectedTypes().contains("other"));
        page_->SetGroupChecked(5, true);
        QVERIFY(SelectedTypes().contains("other"));

        // A click on a half-checked group box selects the whole group again.
        page_->GroupBox(0)->click();
        QVERIFY(SelectedTypes().contains("png"));
        QCOMPARE(page_->GroupBox(0)->checkState(), Qt::Checked);
    }

    void aSearchNarrowedToOneTypeFindsOnlyThatType() {
        for (int group = 0; group < 6; ++group)
            page_->SetGroupChecked(group, false);
        page_->OptionBox(OptionNamed("OptOfficeTxt"))->click();
        QCOMPARE(BuildTypeFilter(SelectedTypes()), std::string("*.txt"));
        QTemporaryDir folder;
        const QString image = folder.filePath("narrow.img");
        const QString made = test::MakeResultsImage(folder.path(), image);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        test::ScannedImage scan;
        const QString scanned = scan.Scan(image.toStdString(), BuildTypeFilter(SelectedTypes()));
        QVERIFY2(scanned.isEmpty(), qPrintable(scanned));
        QCOMPARE(scan.results.size(), size_t{10});
        for (size_t i = 0; i < scan.results.size(); ++i)
            QCOMPARE(scan.results.Type(i), std::string("txt"));
    }

  private:
    std::unique_ptr<QWidget> layout_;
    std::unique_ptr<FileTypePage> page_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FileTypePageTest)
#include "file_type_page_test.moc"
