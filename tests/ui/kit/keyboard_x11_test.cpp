// Under a real X server: a message box takes the keyboard focus, Tab walks its buttons and
// Space presses the focused one; its caption band moves it and its border resizes it. Keys and
// the mouse go through the X server with xdotool.
#include "ui/kit/button_ex.h"
#include "ui/kit/frameless_window.h"
#include "ui/message_box/message_box.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace torvane::ui {
namespace {

void Type(const QString& key) {
    QProcess::execute("xdotool", {"key", "--clearmodifiers", key});
}

void MoveMouse(QPoint to) {
    QProcess::execute("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y())});
}

// Presses the left button at `from`, moves by `by` and releases it, in screen coordinates.
void Drag(QPoint from, QPoint by) {
    const QPoint to = from + by;
    QProcess::execute("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()),
                                  "mousedown", "1", "mousemove", QString::number(to.x()),
                                  QString::number(to.y()), "mouseup", "1"});
    QTest::qWait(100);
}

}  // namespace

class KeyboardX11Test : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        test::UseTestLanguage("English");
    }

    void tabReachesEveryButtonAndSpacePressesTheFocusedOne() {
        QStringList focusOrder;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            box->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(box));
            for (int step = 0; step < 4; ++step) {
                focusOrder.append(QApplication::focusWidget()->objectName());
                Type("Tab");
                QTest::qWait(50);
            }
            // After ok, cancel, close and ok again the focus rests on cancelbtn.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cancelbtn"));
            Type("space");
        });
        const int answer = ShowMessage(1, nullptr, "Keyboard");
        QCOMPARE(focusOrder, (QStringList{"okbtn", "cancelbtn", "closebtn", "okbtn"}));
        QCOMPARE(answer, 2);
    }

    void spaceOnOkAndEscapeAnswerAsTheirButtons() {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
            box->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(box));
            Type("space");
        });
        QCOMPARE(ShowMessage(4, nullptr, "Keyboard"), 1);

        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
            box->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(box));
            Type("Return");
            QTest::qWait(100);
            QVERIFY(box->isVisible());
            Type("Escape");
        });
        QCOMPARE(ShowMessage(4, nullptr, "Keyboard"), 2);
    }

    void theMouseOverAButtonExReportsOnhotAndOffhot() {
        struct HotWindow : FramelessWindow {
            void Notify(const Notification& message) override {
                if (message.senderName == "BtnHover") {
                    seen.append(message.type);
                }
            }
            QStringList seen;
        } window;
        QVERIFY(window.LoadLayout("KitSample"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* hover = window.FindControl<ButtonEx>("BtnHover");
        MoveMouse(hover->mapToGlobal(QPoint(-20, -20)));
        MoveMouse(hover->mapToGlobal(hover->rect().center()));
        QTRY_COMPARE(window.seen, QStringList{"onhot"});
        QVERIFY(hover->IsHot());
        MoveMouse(window.mapToGlobal(QPoint(window.width() + 50, window.height() + 50)));
        QTRY_COMPARE(window.seen, (QStringList{"onhot", "offhot"}));
    }

    void captionBandMovesTheBoxAndItsBorderResizesIt() {
        CMessageBox box(2);
        QVERIFY(box.Prepare(nullptr, "Move me", 400, 160));
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        const QRect before = box.geometry();
        // Over the title text, which takes no mouse: the band moves the window.
        Drag(box.mapToGlobal(QPoint(200, 18)), QPoint(60, 40));
        QTRY_COMPARE(box.geometry().topLeft(), before.topLeft() + QPoint(60, 40));
        QCOMPARE(box.size(), before.size());

        // The close button is no part of the band: pressing it moves nothing and closes.
        const QRect moved = box.geometry();
        auto* close = box.FindControl<QPushButton>("closebtn");
        Drag(close->mapToGlobal(close->rect().center()), QPoint(0, 0));
        QTRY_VERIFY(!box.isVisible());
        QCOMPARE(box.result(), 2);
        QCOMPARE(box.geometry().topLeft(), moved.topLeft());

        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        const QRect shown = box.geometry();
        Drag(box.mapToGlobal(QPoint(shown.width() - 2, shown.height() / 2)), QPoint(80, 0));
        QTRY_COMPARE(box.width(), shown.width() + 80);
        // Not below the minimum size.
        Drag(box.mapToGlobal(QPoint(box.width() - 2, box.height() - 2)), QPoint(-400, -300));
        QTRY_COMPARE(box.size(), box.minimumSize());
        box.done(1);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::KeyboardX11Test)
#include "keyboard_x11_test.moc"
