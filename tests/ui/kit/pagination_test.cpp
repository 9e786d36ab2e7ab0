// The page selector shows the first pages, the pages around the current one or the last ones,
// with ellipses where pages are left out.
#include "ui/kit/pagination.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace torvane::ui {

class PaginationTest : public QObject {
    Q_OBJECT
  private slots:
    void shownPages_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("shown");  // 0 stands for an ellipsis
        QTest::newRow("20 pages, page 6")
            << 20 << 6 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 19, 20};
        QTest::newRow("20 pages, page 7")
            << 20 << 7 << QList<int>{1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 0, 19, 20};
        QTest::newRow("20 pages, page 15")
            << 20 << 15 << QList<int>{1, 2, 0, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        QTest::newRow("11 pages") << 11 << 4 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("3 pages") << 3 << 1 << QList<int>{1, 2, 3};
        QTest::newRow("none") << 0 << 0 << QList<int>{};
    }
    void shownPages() {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(QList<int>, shown);
        Pagination pages;
        pages.SetPageCount(count);
        pages.SetCurrentPage(current);
        QCOMPARE(pages.ShownPages(), shown);
    }

    void prevOnTheFirstAndNextOnTheLastPageAreDisabled() {
        Pagination pages;
        pages.SetPageCount(3);
        pages.SetCurrentPage(1);
        QVERIFY(!pages.PrevButton()->isEnabled());
        QVERIFY(pages.NextButton()->isEnabled());
        pages.SetCurrentPage(3);
        QVERIFY(pages.PrevButton()->isEnabled());
        QVERIFY(!pages.NextButton()->isEnabled());
    }

    void clicksMoveThePageAndReportIt() {
        Pagination pages;
        pages.SetPageCount(20);
        pages.SetCurrentPage(6);
        pages.show();
        QSignalSpy changed(&pages, &Pagination::pageChanged);
        QTest::mouseClick(pages.NextButton(), Qt::LeftButton);
        QCOMPARE(pages.CurrentPage(), 7);
        QCOMPARE(pages.ShownPages(), (QList<int>{1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 0, 19, 20}));
        QTest::mouseClick(pages.PageButton(10), Qt::LeftButton);  // the button of page 20
        QCOMPARE(pages.CurrentPage(), 20);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 20);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::PaginationTest)
#include "pagination_test.moc"
