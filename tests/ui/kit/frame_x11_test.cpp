// Under a real X server: the frameless frame is square with a border while no compositing
// manager runs, and rounded with a shadow once xcompmgr composes the screen.
#include "ui/kit/compositor.h"
#include "ui/kit/window_chrome.h"
#include "ui/message_box/message_box.h"
#include "ui_test_support.h"

#include <QProcess>
#include <QTest>

namespace torvane::ui {
namespace {

QImage Shot(CMessageBox& box) {
    box.show();
    box.activateWindow();
    if (!QTest::qWaitForWindowExposed(&box)) {
        return {};
    }
    return box.grab().toImage();
}

}  // namespace

class FrameX11Test : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        test::UseTestLanguage("English");
    }

    void withoutCompositorTheFrameIsSquare() {
        QVERIFY(!CompositorActive());
        CMessageBox box(0);
        QVERIFY(box.Prepare(nullptr, "Square", 400, 160));
        QVERIFY(!box.Chrome()->Rounded());
        const QImage shot = Shot(box);
        QCOMPARE(shot.pixelColor(0, 0).alpha(), 255);
        QCOMPARE(shot.pixelColor(0, 0).rgb(), box.palette().color(QPalette::Mid).rgb());
        QCOMPARE(box.Root()->geometry().topLeft(), QPoint(1, 1));
    }

    void withCompositorTheFrameIsRoundedWithAShadow() {
        QProcess compositor;
        compositor.start("xcompmgr", {});
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(CompositorActive(), 5000);
        {
            CMessageBox box(0);
            QVERIFY(box.Prepare(nullptr, "Rounded", 400, 160));
            QVERIFY(box.Chrome()->Rounded());
            QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
            const QImage shot = Shot(box);
            const int margin = box.Chrome()->Margin();
            QCOMPARE(box.Root()->geometry().topLeft(), QPoint(margin, margin));
            QCOMPARE(box.minimumSize(), QSize(400 + 2 * margin, 160 + 2 * margin));
            // The outer corner is clear, the shadow beside the body's edge is partly covered,
            // the body itself is opaque, and the body's own corner is cut round.
            QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
            const int middle = shot.height() / 2;
            QVERIFY(shot.pixelColor(margin - 1, middle).alpha() > 0);
            QVERIFY(shot.pixelColor(margin - 1, middle).alpha() < 255);
            QCOMPARE(shot.pixelColor(margin + 10, middle).alpha(), 255);
            QVERIFY(shot.pixelColor(margin, margin).alpha() < 255);
        }
        compositor.terminate();
        QVERIFY(compositor.waitForFinished());
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::FrameX11Test)
#include "frame_x11_test.moc"
