// The size bounds typed above the file list.
#include "ui/results/size_filter.h"

#include <QTest>

namespace torvane::ui {

class SizeFilterTest : public QObject {
    Q_OBJECT
  private slots:
    void sizeTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("bytes") << "800" << true << 800ull;
        QTest::newRow("blanks and a unit") << " 2 KB " << true << 2048ull;
        QTest::newRow("fraction") << "1.5 MB" << true << 1572864ull;
        QTest::newRow("decimal comma") << "0,5k" << true << 512ull;
        QTest::newRow("lower case, no blank") << "3gb" << true << 3221225472ull;
        QTest::newRow("the largest number")
            << "18446744073709551615" << true << 18446744073709551615ull;
        QTest::newRow("past 2^64") << "18446744073709551616" << false << 0ull;
        QTest::newRow("past 2^64 by its unit") << "17179869184 GB" << false << 0ull;
        QTest::newRow("empty") << "" << false << 0ull;
        QTest::newRow("no number") << "KB" << false << 0ull;
        QTest::newRow("unknown unit") << "10 XB" << false << 0ull;
        QTest::newRow("negative") << "-5" << false << 0ull;
    }
    void sizeTexts() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qulonglong, bytes);
        const std::optional<uint64_t> parsed = ParseSizeText(text.toStdString());
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(static_cast<qulonglong>(*parsed), bytes);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::SizeFilterTest)
#include "size_filter_test.moc"
