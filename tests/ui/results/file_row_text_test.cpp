// The texts of a file-list row that follow from the record alone.
#include "ui/results/file_row_text.h"

#include <QTest>

namespace torvane::ui {

class FileRowTextTest : public QObject {
    Q_OBJECT
  private slots:
    void typeColumn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("type");
        QTest::newRow("as written") << "a.JPG" << false << "JPG";
        QTest::newRow("the last dot") << "backup.tar.gz" << false << "gz";
        QTest::newRow("no dot") << "notes" << false << "file";
        QTest::newRow("a folder with a dot") << "v1.2" << true << "folder";
    }
    void typeColumn() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, type);
        FoundFile file;
        file.SetName(name.toStdString());
        file.isFolder = folder ? 1 : 0;
        QCOMPARE(QString::fromStdString(TypeColumnText(file)), type);
    }

    void timesPathsAndHostileNames() {
        QCOMPARE(TimeColumnText(0), std::string("    ----    "));
        QCOMPARE(TimeColumnText(130'488'519'000'000'000ull), std::string("2014-7-3 09:05:00"));
        QCOMPARE(PathColumnText(false, ""), std::string("-"));
        QCOMPARE(PathColumnText(true, ""), std::string("/"));
        QCOMPARE(PathColumnText(true, "DCIM/100CANON/"), std::string("/DCIM/100CANON/"));
        QCOMPARE(SingleLineName("two\nlines\t.jpg"), std::string("two?lines?.jpg"));
        QCOMPARE(SingleLineName("Fotoğraf.jpg"), std::string("Fotoğraf.jpg"));
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FileRowTextTest)
#include "file_row_text_test.moc"
