// Under a real X server: a message box takes the keyboard focus, Tab walks its buttons and
// Space presses the focused one. The keys are typed through the X server with xdotool.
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
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::KeyboardX11Test)
#include "keyboard_x11_test.moc"
