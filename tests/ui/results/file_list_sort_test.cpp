// The directions header clicks give, and the order of rows by each kind of column.
#include "ui/results/file_list_sort.h"

#include <QTest>

namespace torvane::ui {

namespace {

// Four rows: a folder, an empty name, and two files whose names differ only in case.
FileSortKeys Keys() {
    FileSortKeys keys;
    for (const char* name : {"beta", "", "alpha", "Alpha"}) {
        std::string folded;
        FoldText(name, &folded);
        keys.foldedNames.Add(folded);
    }
    for (const char* path : {"/b/", "/a/", "/c/", "/a/"})
        keys.foldedPaths.Add(path);
    for (const char* type : {"folder", "file", "jpg", "jpg"})
        keys.foldedTypes.Add(type);
    keys.sizes = {0, 10, 700, 30};
    keys.folders = {1, 0, 0, 0};
    keys.writeTimes = {3, 0, 2, 1};
    keys.creationTimes = {0, 0, 0, 0};
    return keys;
}

}  // namespace

class FileListSortTest : public QObject {
    Q_OBJECT
  private slots:
    void directions_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("clicks");  // the direction after each click
        QTest::newRow("names go up first") << int(FileColumn::kName) << QList<int>{1, -1, 1};
        QTest::newRow("types go up first") << int(FileColumn::kType) << QList<int>{1, -1, 1};
        QTest::newRow("sizes go down first") << int(FileColumn::kSize) << QList<int>{-1, 1, -1};
        QTest::newRow("times go down first") << int(FileColumn::kModified) << QList<int>{-1, 1, -1};
        QTest::newRow("paths keep no direction") << int(FileColumn::kPath) << QList<int>{0, 0};
    }
    void directions() {
        QFETCH(int, column);
        QFETCH(QList<int>, clicks);
        int direction = 0;
        for (const int expected : clicks) {
            direction = NextSortDirection(static_cast<FileColumn>(column), direction);
            QCOMPARE(direction, expected);
        }
    }

    void order_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QList<uint32_t>>("rows");
        QTest::newRow("names, empty first, case ignored, ties kept")
            << int(FileColumn::kName) << true << QList<uint32_t>{1, 2, 3, 0};
        QTest::newRow("names descending")
            << int(FileColumn::kName) << false << QList<uint32_t>{0, 2, 3, 1};
        QTest::newRow("sizes put folders first")
            << int(FileColumn::kSize) << true << QList<uint32_t>{0, 1, 3, 2};
        QTest::newRow("sizes descending")
            << int(FileColumn::kSize) << false << QList<uint32_t>{2, 3, 1, 0};
        QTest::newRow("times by value, none first")
            << int(FileColumn::kModified) << true << QList<uint32_t>{1, 3, 2, 0};
        QTest::newRow("paths") << int(FileColumn::kPath) << false << QList<uint32_t>{2, 0, 1, 3};
    }
    void order() {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QList<uint32_t>, rows);
        std::vector<uint32_t> sorted = {0, 1, 2, 3};
        SortRows(sorted, static_cast<FileColumn>(column), ascending, Keys());
        QCOMPARE(QList<uint32_t>(sorted.begin(), sorted.end()), rows);
    }

    void foldingIgnoresCaseBeyondAscii() {
        std::string upper;
        std::string lower;
        FoldText("ÜBER Größe.JPG", &upper);
        FoldText("über grÖße.jpg", &lower);
        QCOMPARE(QString::fromStdString(upper), QString::fromStdString(lower));
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FileListSortTest)
#include "file_list_sort_test.moc"
