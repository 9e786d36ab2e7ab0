// Image strings and list markup: parsed from tables of cases and painted onto images whose
// pixels show where each part landed.
#include "ui/kit/image_string.h"
#include "ui/kit/markup.h"
#include "ui/kit/skin_loader.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace torvane::ui {
namespace {

QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// A picture of width × height: columns left of split in one colour, the rest in another.
QPixmap TwoColumns(int width, int height, int split, QColor left, QColor right) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, split, height, left);
    painter.end();
    return QPixmap::fromImage(image);
}

// The first column from the left holding a pixel that is not white, or -1.
int FirstInkColumn(const QImage& image) {
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                return x;
            }
        }
    }
    return -1;
}

bool HasColour(const QImage& image, QColor colour, int tolerance = 40) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                tolerance) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class DrawingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { EnsureSkinResources(); }

    void imageStringsParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QRect>("dest");
        QTest::addColumn<QMargins>("corner");
        QTest::addColumn<int>("fade");
        const QRect none;
        QTest::newRow("bare name")
            << "btn_scan.png" << true << "btn_scan.png" << none << none << QMargins() << 255;
        QTest::newRow("file and dest")
            << "file='btn_scan.png' dest='49,5,81,37'" << true << "btn_scan.png" << none
            << QRect(49, 5, 32, 32) << QMargins() << 255;
        QTest::newRow("source and dest")
            << "file='point.png' source='0,0,16,16' dest='0,4,16,20'" << true << "point.png"
            << QRect(0, 0, 16, 16) << QRect(0, 4, 16, 16) << QMargins() << 255;
        QTest::newRow("corner") << "file='banner_bg.png' corner='0,0,0,70'" << true
                                << "banner_bg.png" << none << none << QMargins(0, 0, 0, 70) << 255;
        QTest::newRow("spaces and fade") << "  file = 'a b.png'  fade='128' " << true << "a b.png"
                                         << none << none << QMargins() << 128;
        QTest::newRow("sub-folder") << "file='FileIcon/bmp.png'" << true << "FileIcon/bmp.png"
                                    << none << none << QMargins() << 255;
        QTest::newRow("empty") << "" << false << "" << none << none << QMargins() << 255;
        QTest::newRow("no file") << "dest='0,0,1,1'" << false << "" << none << none << QMargins()
                                 << 255;
        QTest::newRow("three numbers")
            << "file='a.png' dest='0,0,1'" << false << "" << none << none << QMargins() << 255;
        QTest::newRow("right before left")
            << "file='a.png' source='10,0,5,5'" << false << "" << none << none << QMargins() << 255;
        QTest::newRow("negative corner")
            << "file='a.png' corner='-1,0,0,0'" << false << "" << none << none << QMargins() << 255;
        QTest::newRow("fade out of range")
            << "file='a.png' fade='300'" << false << "" << none << none << QMargins() << 255;
    }
    void imageStringsParse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto image = ParseImageString(text);
        QCOMPARE(image.has_value(), valid);
        if (!valid) {
            return;
        }
        QFETCH(QString, file);
        QFETCH(QRect, source);
        QFETCH(QRect, dest);
        QFETCH(QMargins, corner);
        QFETCH(int, fade);
        QCOMPARE(image->file, file);
        QCOMPARE(image->source.value_or(QRect()), source);
        QCOMPARE(image->dest.value_or(QRect()), dest);
        QCOMPARE(image->corner, corner);
        QCOMPARE(image->fade, fade);
    }

    void sourceDrawsOnlyThatPartAndDestPlacesIt() {
        const QPixmap picture = TwoColumns(8, 8, 4, Qt::red, Qt::green);
        QImage image = Canvas(40, 40);
        QPainter painter(&image);
        DrawImage(painter, QRect(0, 0, 40, 40),
                  *ParseImageString("file='x.png' source='4,0,8,8' dest='10,10,30,30'"), picture);
        painter.end();
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::green));
        QCOMPARE(image.pixelColor(11, 11), QColor(Qt::green));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(35, 35), QColor(Qt::white));
        QVERIFY(!HasColour(image, Qt::red));
    }

    void cornersKeepTheirSizeWhileTheMiddleStretches() {
        // 9 × 9: a 3-pixel red frame around a blue middle, drawn into 30 × 30.
        QImage framed(9, 9, QImage::Format_ARGB32);
        framed.fill(Qt::red);
        QPainter fill(&framed);
        fill.fillRect(3, 3, 3, 3, Qt::blue);
        fill.end();
        QImage image = Canvas(30, 30);
        QPainter painter(&image);
        DrawImage(painter, image.rect(), *ParseImageString("file='x.png' corner='3,3,3,3'"),
                  QPixmap::fromImage(framed));
        painter.end();
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(image.pixelColor(15, 1), QColor(Qt::red));
        QCOMPARE(image.pixelColor(4, 15), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(15, 15), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(26, 26), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(28, 28), QColor(Qt::red));

        // Without the corner the frame scales with the picture: 10 pixels wide.
        QImage scaled = Canvas(30, 30);
        QPainter plain(&scaled);
        DrawImage(plain, scaled.rect(), *ParseImageString("x.png"), QPixmap::fromImage(framed));
        plain.end();
        QCOMPARE(scaled.pixelColor(5, 15), QColor(Qt::red));
    }

    void fadeMakesThePictureTranslucent() {
        QImage image = Canvas(4, 4);
        QPainter painter(&image);
        DrawImage(painter, image.rect(), *ParseImageString("file='x.png' fade='128'"),
                  TwoColumns(4, 4, 4, Qt::black, Qt::black));
        painter.end();
        QVERIFY(qAbs(image.pixelColor(2, 2).red() - 127) <= 2);
    }

    void skinPicturesHaveADoubleSizeVariant() {
        const QPixmap normal = LoadSkinPixmap("MessageBox/error.png", 1.0);
        const QPixmap doubled = LoadSkinPixmap("MessageBox/error.png", 2.0);
        QCOMPARE(normal.size(), QSize(40, 40));
        QCOMPARE(doubled.size(), QSize(80, 80));
        QCOMPARE(doubled.devicePixelRatio(), 2.0);
        QVERIFY(LoadSkinPixmap("MessageBox/none.png", 1.0).isNull());
    }

    void markupParses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");  // one letter per run, as Describe writes it
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "Disk 1"
                               << "T(Disk 1)"
                               << "Disk 1";
        QTest::newRow("disk row caption") << "{f 5}{x 5}{i removable_drive.png 1 0}{x 2}Disk %d{/5}"
                                          << "F5 X5 I(removable_drive.png 1 0) X2 T(Disk %d)"
                                          << "Disk %d";
        QTest::newRow("result count") << "Found {f 7}{c #316D1E}12{/c}{/f} files"
                                      << "T(Found ) F7 C(#316d1e) T(12) /C /F T( files)"
                                      << "Found 12 files";
        QTest::newRow("bold italic underline new line") << "{b}a{/b}{i}b{/i}{u}c{/u}{n}d"
                                                        << "B T(a) /F It T(b) /F U T(c) /F N T(d)"
                                                        << "abc\nd";
        QTest::newRow("image without columns") << "{i point.png}"
                                               << "I(point.png 1 0)"
                                               << "";
        QTest::newRow("lone braces stay text") << "a { b } {c} {"
                                               << "T(a { b } {c} {)"
                                               << "a { b } {c} {";
        QTest::newRow("malformed codes stay text") << "{f x}{c #zz}{x -1}{i a.png 2 2}"
                                                   << "T({f x}{c #zz}{x -1}{i a.png 2 2})"
                                                   << "{f x}{c #zz}{x -1}{i a.png 2 2}";
    }
    void markupParses() {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QFETCH(QString, plain);
        QCOMPARE(Describe(ParseMarkup(text)), runs);
        QCOMPARE(MarkupPlainText(text), plain);
    }

    void markupColourSpaceAndFontShowWhenPainted() {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const FontTable fonts = DefaultFontTable(font);

        QImage coloured = Canvas(200, 40);
        QPainter painter(&coloured);
        PaintMarkup(&painter, coloured.rect(), "{c #FF0000}WWW{/c}", font, Qt::black, fonts);
        painter.end();
        QVERIFY(HasColour(coloured, Qt::red));
        QVERIFY(!HasColour(coloured, Qt::black, 60));

        QImage plainText = Canvas(200, 40);
        QImage spaced = Canvas(200, 40);
        QPainter first(&plainText);
        PaintMarkup(&first, plainText.rect(), "W", font, Qt::black, fonts);
        first.end();
        QPainter second(&spaced);
        PaintMarkup(&second, spaced.rect(), "{x 20}W", font, Qt::black, fonts);
        second.end();
        QCOMPARE(FirstInkColumn(spaced) - FirstInkColumn(plainText), 20);

        const QSize small = PaintMarkup(nullptr, {}, "{f 0}W{/f}", font, Qt::black, fonts);
        const QSize large = PaintMarkup(nullptr, {}, "{f 9}W{/f}", font, Qt::black, fonts);
        QVERIFY(large.height() > small.height());
        QVERIFY(large.width() > small.width());
        const QSize twoLines = PaintMarkup(nullptr, {}, "W{n}W", font, Qt::black, fonts);
        QCOMPARE(twoLines.height(),
                 2 * PaintMarkup(nullptr, {}, "W", font, Qt::black, fonts).height());
    }

    void markupImageDrawsTheChosenColumn() {
        QImage image = Canvas(60, 60);
        QPainter painter(&image);
        // error.png is 40 pixels wide: column 1 of 2 is its right half.
        const QSize used = PaintMarkup(&painter, image.rect(), "{i MessageBox/error.png 2 1}",
                                       QFont(), Qt::black, {});
        painter.end();
        QCOMPARE(used.width(), 20);
        // The right half of the red disc touches the left edge of the drawn column.
        QVERIFY(image.pixelColor(1, 20).red() > 150);
        QCOMPARE(image.pixelColor(30, 20), QColor(Qt::white));
    }

  private:
    static QString Describe(const std::vector<MarkupRun>& runs) {
        using Kind = MarkupRun::Kind;
        QStringList parts;
        for (const MarkupRun& run : runs) {
            switch (run.kind) {
                case Kind::kText: parts << "T(" + run.text + ")"; break;
                case Kind::kFont: parts << "F" + QString::number(run.number); break;
                case Kind::kBold: parts << "B"; break;
                case Kind::kItalic: parts << "It"; break;
                case Kind::kUnderline: parts << "U"; break;
                case Kind::kEndFont: parts << "/F"; break;
                case Kind::kColor: parts << "C(" + run.color.name() + ")"; break;
                case Kind::kEndColor: parts << "/C"; break;
                case Kind::kSpace: parts << "X" + QString::number(run.number); break;
                case Kind::kNewLine: parts << "N"; break;
                case Kind::kImage:
                    parts << QString("I(%1 %2 %3)").arg(run.text).arg(run.number).arg(run.index);
                    break;
            }
        }
        return parts.join(' ');
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::DrawingTest)
#include "drawing_test.moc"
