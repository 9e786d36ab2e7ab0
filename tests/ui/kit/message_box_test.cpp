// Message boxes driven by the keyboard and the mouse: the answer of each button and key in
// each kind, the title and texts from the language file, the place on the owner.
#include "ui/message_box/message_box.h"
#include "ui/kit/skin_picture.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace torvane::ui {
namespace {

// Shows a box of that kind and, once it runs modally, does action with it; returns its answer.
int Answer(int kind, const std::function<void(CMessageBox&)>& action, QWidget* owner = nullptr,
           const QString& text = "Text") {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(*box);
        }
    });
    poll->start(5);
    return ShowMessage(kind, owner, text);
}

void Click(CMessageBox& box, const char* name) {
    QTest::mouseClick(box.FindControl<QPushButton>(name), Qt::LeftButton);
}

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { test::UseTestLanguage("English"); }

    void answers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        const std::pair<const char*, int> kinds[] = {{"Error", 0},       {"Confirm", 1},
                                                     {"Information", 2}, {"Warning", 3},
                                                     {"Question", 4},    {"kind 7", 7}};
        for (const auto& [name, kind] : kinds) {
            const bool twoButtons = kind == 1 || kind == 4;
            QTest::addRow("%s okbtn", name) << kind << "okbtn" << 1;
            QTest::addRow("%s closebtn", name) << kind << "closebtn" << 2;
            QTest::addRow("%s Escape", name) << kind << "Escape" << (twoButtons ? 2 : 1);
            QTest::addRow("%s Enter then okbtn", name) << kind << "Enter" << 1;
            if (twoButtons) {
                QTest::addRow("%s cancelbtn", name) << kind << "cancelbtn" << 2;
            }
        }
    }
    void answers() {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(int, answer);
        const int result = Answer(kind, [action](CMessageBox& box) {
            if (action == "Escape") {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else if (action == "Enter") {
                QTest::keyClick(box.FindControl<QPushButton>("okbtn"), Qt::Key_Return);
                QTest::keyClick(&box, Qt::Key_Enter);
                QVERIFY(box.isVisible());
                Click(box, "okbtn");
            } else {
                Click(box, qPrintable(action));
            }
        });
        QCOMPARE(result, answer);
    }

    void titleMessageAndLanguageSectionFillTheBox() {
        struct Case {
            int kind;
            const char* title;
            const char* ok;
        };
        const Case cases[] = {{0, "Error", "OK"},       {1, "Confirm", "OK"},
                              {2, "Information", "OK"}, {3, "Warning", "OK"},
                              {4, "Question", "Yes"},   {7, "Error", "OK"}};
        for (const auto& [kind, title, ok] : cases) {
            QString seenTitle, seenLayout, seenMessage, seenOk;
            Answer(
                kind,
                [&](CMessageBox& box) {
                    seenTitle = box.FindControl<QLabel>("title")->text();
                    seenLayout = box.LayoutName();
                    seenMessage = box.FindControl<QLabel>("message")->text();
                    seenOk = box.FindControl<QPushButton>("okbtn")->text();
                    Click(box, "okbtn");
                },
                nullptr, "<b>not markup</b> 100%");
            QCOMPARE(seenTitle, QString(title));
            QCOMPARE(seenLayout, QString(MessageBoxLayoutFor(kind).layout));
            QCOMPARE(seenMessage, QStringLiteral("<b>not markup</b> 100%"));
            QCOMPARE(seenOk, QString(ok));
        }
        QCOMPARE(QString(MessageBoxLayoutFor(7).layout), QStringLiteral("MessageBox_Error"));
        QCOMPARE(QString(MessageBoxLayoutFor(-1).layout), QStringLiteral("MessageBox_Error"));

        test::UseTestLanguage("Deutsch");
        QString cancelText, closeName, title;
        Answer(1, [&](CMessageBox& box) {
            cancelText = box.FindControl<QPushButton>("cancelbtn")->text();
            closeName = box.FindControl<QPushButton>("closebtn")->accessibleName();
            title = box.windowTitle();
            Click(box, "cancelbtn");
        });
        test::UseTestLanguage("English");
        QCOMPARE(cancelText, QStringLiteral("Abbrechen"));
        QCOMPARE(closeName, QStringLiteral("Schließen"));
        QCOMPARE(title, QStringLiteral("Bestätigen"));

        QString questionNo;
        Answer(4, [&](CMessageBox& box) {
            questionNo = box.FindControl<QPushButton>("cancelbtn")->text();
            Click(box, "cancelbtn");
        });
        QCOMPARE(questionNo, QStringLiteral("No"));
    }

    void aWorkerThreadGetsTheAnswerOfABoxShownOnTheWindowThread() {
        // The window thread answers the box that the worker asked for.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&poll] {
            if (auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget())) {
                poll.stop();
                QCOMPARE(box->thread(), QApplication::instance()->thread());
                Click(*box, "okbtn");
            }
        });
        poll.start(5);
        int answer = 0;
        std::unique_ptr<QThread> worker(
            QThread::create([&answer] { answer = ShowMessage(4, nullptr, "From a worker"); }));
        QEventLoop loop;
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        QCOMPARE(answer, 1);
    }

    void plainPopUpAnswersEscapeWithTwoAndEnterWithNothing() {
        CPopUpWnd popup("MessageBox_Information");
        QVERIFY(popup.ShowPopup(nullptr, 450, 250));
        QCOMPARE(popup.size(), QSize(450, 250));
        QTimer::singleShot(0, &popup, [&popup] {
            QTest::keyClick(&popup, Qt::Key_Return);
            QVERIFY(popup.isVisible());
            QTest::keyClick(&popup, Qt::Key_Escape);
        });
        QCOMPARE(popup.RunModal(), 2);

        test::WarningCollector warnings;
        CPopUpWnd missing("NoSuchLayout");
        QVERIFY(!missing.ShowPopup(nullptr, 450, 250));
        QVERIFY(warnings.Messages().join(' ').contains("CPopUpWnd::GetSkinFile"));
    }

    void boxFollowsThePaletteInsteadOfFixedColours() {
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x34));
        dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        QApplication::setPalette(dark);
        QImage shot;
        Answer(0, [&](CMessageBox& box) {
            shot = box.grab().toImage();
            Click(box, "okbtn");
        });
        QApplication::setPalette(original);
        // The caption band's middle, the body's right end and the button row are dark.
        const int w = shot.width();
        for (const QPoint point :
             {QPoint(w / 2, 18), QPoint(w - 10, 70), QPoint(30, shot.height() - 12)}) {
            QVERIFY2(shot.pixelColor(point).lightness() < 60,
                     qPrintable(QString("%1,%2").arg(point.x()).arg(point.y())));
        }
    }

    void boxIsCentredOnItsOwnerAtLeastItsMinimumSize() {
        QWidget owner;
        owner.setGeometry(100, 120, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QRect geometry;
        QSize minimum;
        Answer(
            2,
            [&](CMessageBox& box) {
                geometry = box.frameGeometry();
                minimum = box.Root()->minimumSize();
                Click(box, "okbtn");
            },
            &owner);
        QCOMPARE(minimum, QSize(400, 160));
        QVERIFY(geometry.width() >= 400 && geometry.height() >= 160);
        QVERIFY2(
            (geometry.center() - owner.frameGeometry().center()).manhattanLength() <= 2,
            qPrintable(QString("%1,%2").arg(geometry.center().x()).arg(geometry.center().y())));
    }

    void aLongTextGrowsTheBoxInsteadOfCuttingIt() {
        const QString text = QString("A long message that needs several lines. ").repeated(12);
        bool fits = false;
        Answer(
            0,
            [&](CMessageBox& box) {
                auto* message = box.FindControl<QLabel>("message");
                fits = message->height() >= message->heightForWidth(message->width());
                Click(box, "okbtn");
            },
            nullptr, text);
        QVERIFY(fits);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::MessageBoxTest)
#include "message_box_test.moc"
