// A sample layout with every kit control: the controls' signals reach Notify as the skin's
// notifications, with the sender's name.
#include "ui/kit/button_ex.h"
#include "ui/kit/frameless_window.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace torvane::ui {
namespace {

class RecordingWindow : public FramelessWindow {
  public:
    void Notify(const Notification& message) override {
        received.append(message);
        FramelessWindow::Notify(message);
    }
    // "type:sender" of every notification since the last call.
    QStringList Take() {
        QStringList names;
        for (const Notification& n : received) {
            names.append(n.type + QLatin1Char(':') + n.senderName);
        }
        received.clear();
        return names;
    }
    QList<Notification> received;
};

// A window that answers through a handler table, as the program's windows do.
class TableWindow : public FramelessWindow {
  public:
    void Notify(const Notification& message) override {
        static constexpr NotifyHandler<TableWindow> kHandlers[] = {
            {"BtnPlain", "click", &TableWindow::OnPlain},
            {"", "selectchanged", &TableWindow::OnAnySelect},
        };
        if (!Dispatch<TableWindow>(kHandlers, *this, message)) {
            unhandled.append(message.type + ':' + message.senderName);
        }
    }
    void OnPlain(const Notification&) { handled.append("plain"); }
    void OnAnySelect(const Notification& message) {
        handled.append("select " + message.senderName);
    }
    QStringList handled;
    QStringList unhandled;
};

}  // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        window_ = std::make_unique<RecordingWindow>();
        QVERIFY(window_->LoadLayout(QStringLiteral("KitSample")));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() { window_.reset(); }

    void windowInitArrivesOnceOnFirstShow() {
        QCOMPARE(window_->Take(), QStringList{"windowinit:KitSample"});
        window_->hide();
        window_->show();
        QCOMPARE(window_->Take(), QStringList{});
    }

    void buttonsSendClickAndCheckableOnesSelectChanged() {
        window_->Take();
        QTest::mouseClick(window_->FindControl<QPushButton>("BtnPlain"), Qt::LeftButton);
        QCOMPARE(window_->Take(), QStringList{"click:BtnPlain"});

        auto* check = window_->FindControl<QCheckBox>("ChkOne");
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        QCOMPARE(window_->Take(), (QStringList{"selectchanged:ChkOne", "click:ChkOne"}));
        check->setChecked(false);
        QCOMPARE(window_->received.at(0).wParam, 0);
        window_->Take();

        window_->FindControl<QRadioButton>("OptOne")->setChecked(true);
        QCOMPARE(window_->received.at(0).type, QStringLiteral("selectchanged"));
        QCOMPARE(window_->received.at(0).wParam, 1);
    }

    void buttonExReportsHoverOnlyWhileEnabled() {
        auto* hover = window_->FindControl<ButtonEx>("BtnHover");
        window_->Take();
        QEnterEvent enter(QPointF(3, 4), QPointF(3, 4), QPointF(3, 4));
        QCoreApplication::sendEvent(hover, &enter);
        QCOMPARE(window_->received.at(0).wParam, 3);
        QCOMPARE(window_->received.at(0).lParam, 4);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hover, &leave);
        QCOMPARE(window_->Take(), (QStringList{"onhot:BtnHover", "offhot:BtnHover"}));

        hover->setEnabled(false);
        QCoreApplication::sendEvent(hover, &enter);
        QCoreApplication::sendEvent(hover, &leave);
        QCOMPARE(window_->Take(), QStringList{});
    }

    void listsSendSelectionExpansionChecksAndHeaderClicks() {
        auto* disks = window_->FindControl<DiskList>("DiskList");
        disks->setColumnCount(2);
        auto* disk = new QTreeWidgetItem(disks, {"Disk 1", "USB"});
        auto* partition = new QTreeWidgetItem(disk, {"Partition 1", "FAT32"});
        window_->Take();

        disks->setCurrentItem(disk);
        disks->expandItem(disk);
        disks->collapseItem(disk);
        QCOMPARE(window_->Take(), (QStringList{"itemselect:DiskList", "itemexpand:DiskList",
                                               "itemexpand:DiskList"}));

        disks->expandItem(disk);
        window_->Take();
        const QRect row = disks->visualItemRect(partition);
        QTest::mouseClick(disks->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(disks->viewport(), Qt::LeftButton, {}, row.center());
        const QStringList clicks = window_->Take();
        QVERIFY2(clicks.contains("list_item_dbclick:DiskList"), qPrintable(clicks.join(' ')));
        QVERIFY(clicks.contains("itemclick:DiskList"));

        QHeaderView* header = disks->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionPosition(1) + 5, header->height() / 2));
        QCOMPARE(window_->Take(), QStringList{"headerclick:DiskList"});

        auto* files = window_->FindControl<ListEx>("FileList");
        auto* file = new QTreeWidgetItem(files, {"a.jpg"});
        file->setCheckState(0, Qt::Unchecked);
        window_->Take();
        file->setCheckState(0, Qt::Checked);
        file->setText(0, "b.jpg");
        QCOMPARE(window_->Take(), QStringList{"list_check_click:FileList"});

        auto* tree = window_->FindControl<FileTree>("TypeTree");
        auto* node = new QTreeWidgetItem(tree, {"Photo"});
        node->setCheckState(0, Qt::Unchecked);
        window_->Take();
        node->setCheckState(0, Qt::PartiallyChecked);
        QCOMPARE(window_->Take(), QStringList{"checkboxselectchanged:TypeTree"});
    }

    void controlsAddedLaterNotifyOnceWatched() {
        auto* added = new QPushButton("Added", window_->Root());
        added->setObjectName("BtnAdded");
        added->show();
        window_->WatchControl(added);
        window_->WatchControl(window_->Root());
        window_->Take();
        QTest::mouseClick(added, Qt::LeftButton);
        QTest::mouseClick(window_->FindControl<QPushButton>("BtnPlain"), Qt::LeftButton);
        QCOMPARE(window_->Take(), (QStringList{"click:BtnAdded", "click:BtnPlain"}));
    }

    void fileTreeChecksGoDownToDescendantsAndUpToAncestors() {
        auto* tree = window_->FindControl<FileTree>("TypeTree");
        auto node = [](QTreeWidgetItem* parent, const char* text) {
            auto* item = new QTreeWidgetItem(parent, {text});
            item->setCheckState(0, Qt::Unchecked);
            return item;
        };
        auto* photo = new QTreeWidgetItem(tree, {"Photo"});
        photo->setCheckState(0, Qt::Unchecked);
        auto* jpg = node(photo, "JPG");
        auto* a = node(jpg, "a.jpg");
        auto* b = node(jpg, "b.jpg");
        auto* png = node(photo, "PNG");
        window_->Take();

        a->setCheckState(0, Qt::Checked);
        QCOMPARE(jpg->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(photo->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(window_->received.size(), 1);
        QCOMPARE(window_->received.at(0).item, a);

        photo->setCheckState(0, Qt::Checked);
        for (QTreeWidgetItem* item : {jpg, a, b, png}) {
            QCOMPARE(item->checkState(0), Qt::Checked);
        }
        png->setCheckState(0, Qt::Unchecked);
        QCOMPARE(photo->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(jpg->checkState(0), Qt::Checked);
        jpg->setCheckState(0, Qt::Unchecked);
        QCOMPARE(photo->checkState(0), Qt::Unchecked);
        QCOMPARE(window_->Take(), (QStringList(4, "checkboxselectchanged:TypeTree")));
    }

    void paginationSendsUpdatePageWithThePage() {
        auto* pager = window_->FindControl<Pagination>("Pager");
        pager->SetPageCount(5);
        pager->SetCurrentPage(2);
        window_->Take();
        QTest::mouseClick(pager->NextButton(), Qt::LeftButton);
        QCOMPARE(window_->received.at(0).wParam, 3);
        QCOMPARE(window_->Take(), QStringList{"updatepage:Pager"});
    }

    void timersSendTheirIdUntilKilled() {
        auto* list = window_->FindControl<DiskList>("DiskList");
        window_->Take();
        window_->SetTimer(list, 7, 5);
        QTRY_VERIFY(!window_->received.isEmpty());
        QCOMPARE(window_->received.at(0).type, QStringLiteral("timer"));
        QCOMPARE(window_->received.at(0).senderName, QStringLiteral("DiskList"));
        QCOMPARE(window_->received.at(0).wParam, 7);
        window_->KillTimer(list, 7);
        window_->Take();
        QTest::qWait(30);
        QCOMPARE(window_->Take(), QStringList{});
    }

    void captionButtonsMaximiseRestoreAndClose() {
        auto* maximise = window_->FindControl<QPushButton>("maxbtn");
        auto* restore = window_->FindControl<QPushButton>("restorebtn");
        QVERIFY(!maximise->isHidden());
        QVERIFY(restore->isHidden());
        QTest::mouseClick(maximise, Qt::LeftButton);
        QTRY_VERIFY(window_->isMaximized());
        QVERIFY(maximise->isHidden());
        QVERIFY(!restore->isHidden());
        QTest::mouseClick(restore, Qt::LeftButton);
        QTRY_VERIFY(!window_->isMaximized());
        QTest::mouseClick(window_->FindControl<QPushButton>("closebtn"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
    }

    void handlerTablesPickTheRowOfSenderAndType() {
        TableWindow window;
        QVERIFY(window.LoadLayout("KitSample"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.FindControl<QPushButton>("BtnPlain"), Qt::LeftButton);
        window.FindControl<QCheckBox>("ChkOne")->setChecked(true);
        window.FindControl<QRadioButton>("OptOne")->setChecked(true);
        QTest::mouseClick(window.FindControl<QPushButton>("minbtn"), Qt::LeftButton);
        QCOMPARE(window.handled, (QStringList{"plain", "select ChkOne", "select OptOne"}));
        QCOMPARE(window.unhandled, (QStringList{"windowinit:KitSample", "click:minbtn"}));
    }

  private:
    std::unique_ptr<RecordingWindow> window_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::NotificationsTest)
#include "notifications_test.moc"
