// The scan, search and recover pop-ups, driven through the real main window on the fixture
// images: the progress they show while the worker runs, the cancel question and its answers, the
// resume question of a deep scan started again in a new window, Escape, and the recovery's list
// of outcomes with its Detail, Open Folder and single-file modes.
#include "main_window_driver.h"
#include "platform/error.h"
#include "results/type_selection.h"
#include "support/fixture_manifest.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/recover_process_wnd.h"
#include "ui/popups/scan_process_wnd.h"
#include "ui/popups/search_process_wnd.h"
#include "ui/results/file_list_model.h"
#include "ui/results/results_page.h"
#include "ui/text/language_table.h"
#include "ui/text/text_format.h"
#include "ui_test_support.h"
#include "workflow/file_recovery.h"
#include "workflow/scan_session.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::ActivePopup;
using test::Click;
using test::FileDialogAnswer;
using test::MainWindowUnderTest;
using test::MessageBoxAnswers;
using test::Poller;
using test::WorkerHold;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);

QString FixtureImage(const char* name) {
    return QString::fromStdString(testing::FixtureImagePath(name).string());
}

template <class Kind>
bool IsKind(const ProcessPopup& popup) {
    return dynamic_cast<const Kind*>(&popup) != nullptr;
}

// Half of the deep sweep done (the scan reports the sectors it has read).
bool HalfSwept(const ProcessPopup& popup) {
    const auto* scan = dynamic_cast<const CScanProcessWnd*>(&popup);
    if (scan == nullptr) {
        return false;
    }
    const workflow::ScanProgress step = scan->LastStep();
    return step.total != 0 && step.done * 2 >= step.total;
}

// The number of files a deep scan of the image finds without the window, of the file types the
// window has chosen.
size_t DeepScanCount(const char* image) {
    QTemporaryDir logs;
    workflow::ScanSession session;
    workflow::SessionOptions options;
    options.source = testing::FixtureImagePath(image).string();
    options.deep = true;
    options.scanLogRoot = logs.path().toStdString();
    options.sourceNumber = 1001;
    if (!session.Open(options).ok() || !session.Scan().ok()) {
        return 0;
    }
    std::vector<FoundFile> found;
    (void)session.Search(BuildTypeFilter(SelectedTypes()), &found);
    return found.size();
}

// A window over the image in the mode of `modeButton`, with the image selected.
std::unique_ptr<MainWindowUnderTest> WindowOn(const QTemporaryDir& work, const QString& image,
                                              const char* modeButton) {
    auto under = std::make_unique<MainWindowUnderTest>(work.path(), QStringList{image});
    Click(under->Window(), modeButton);
    test::SelectEntry(under->Window(), under->Window().Disks()->Entries().front());
    return under;
}

std::unique_ptr<MainWindowUnderTest> DeepWindow(const QTemporaryDir& work, const char* image) {
    return WindowOn(work, FixtureImage(image), "BtnDeepRecovery");
}

// A window showing the files a fast scan of the image found.
std::unique_ptr<MainWindowUnderTest> FastScanned(const QTemporaryDir& work, const QString& image) {
    auto under = WindowOn(work, image, "BtnDeletedRecovery");
    if (!test::ScanToResults(under->Window())) {
        return nullptr;
    }
    return under;
}

// Takes the pages the window opens in place of the desktop's file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class ProcessPopupsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
    }

    // Half way through the sweep the pop-up shows the image, the percent, the time, the sectors
    // and the files found; Escape does nothing; a cancel answered "No" lets the scan go on to
    // its end.
    void aDeepScanShowsItsProgressAndGoesOnWhenCancelIsAnsweredNo() {
        QTemporaryDir work;
        const auto under = DeepWindow(work, "fat16");
        CMainWnd& window = under->Window();
        const size_t reference = DeepScanCount("fat16");
        QVERIFY(reference > 0);
        WorkerHold hold(HalfSwept);
        MessageBoxAnswers answers({2});
        QString stage, percent, time, sectors, files;
        int bar = -1;
        QSize size;
        bool escapeIgnored = false;
        Poller poller([&] {
            auto* popup = ActivePopup<CScanProcessWnd>();
            if (popup == nullptr || !hold.Held() || !popup->FindControl("sectors")->isVisible()) {
                return false;
            }
            stage = ControlText(popup->FindControl("stage"));
            percent = ControlText(popup->FindControl("percent"));
            time = ControlText(popup->FindControl("time"));
            sectors = ControlText(popup->FindControl("sectors"));
            files = ControlText(popup->FindControl("totalfile"));
            bar = popup->FindControl<QProgressBar>("progress")->value();
            size = popup->size();
            QTest::keyClick(popup, Qt::Key_Escape);
            escapeIgnored = popup->isVisible() && ActivePopup<CScanProcessWnd>() == popup &&
                            answers.Texts().isEmpty();
            popup->FindControl<QPushButton>("cancelbtn")->click();
            hold.Release();
            return true;
        });
        QVERIFY(test::ScanToResults(window));
        QVERIFY(poller.Done());
        QCOMPARE(stage, Message("MSG0703") + " fat16.img");
        QVERIFY2(bar > 0 && bar < 100, qPrintable(QString::number(bar)));
        QCOMPARE(percent, QString("%1 %2%").arg(Message("MSG0704")).arg(bar));
        QVERIFY2(time == Message("MSG0705") || time.startsWith(Message("MSG0708")),
                 qPrintable(time));
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(Message("MSG0706")) +
                                    " \\d+ / \\d+$")
                     .match(sectors)
                     .hasMatch(),
                 qPrintable(sectors));
        QVERIFY2(files.startsWith(Message("MSG0707") + " "), qPrintable(files));
        QCOMPARE(size, QSize(CScanProcessWnd::kWidth, CScanProcessWnd::kHeight));
        QVERIFY(escapeIgnored);
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0709")});
        QCOMPARE(window.Results()->ResultCount(), reference);
    }

    // A deep scan cancelled half way still searches and shows what it found; a new window over
    // the same scan logs (the program started again) asks whether to continue it: OK continues
    // it, the other answer starts over, and both end with what an uninterrupted scan finds.
    void aCancelledDeepScanShowsItsFilesAndIsContinuedOrStartedOver_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("continue") << 1;
        QTest::newRow("start over") << 2;
    }
    void aCancelledDeepScanShowsItsFilesAndIsContinuedOrStartedOver() {
        QFETCH(int, answer);
        QTemporaryDir work;
        std::string earlier;
        size_t reference = 0;
        {
            const auto under = DeepWindow(work, "fat16");
            CMainWnd& window = under->Window();
            reference = DeepScanCount("fat16");
            WorkerHold hold(HalfSwept);
            MessageBoxAnswers answers({1});
            Poller poller([&] {
                auto* popup = ActivePopup<CScanProcessWnd>();
                if (popup == nullptr || !hold.Held()) {
                    return false;
                }
                popup->FindControl<QPushButton>("closebtn")->click();
                hold.Release();
                return true;
            });
            QVERIFY(test::ScanToResults(window));
            QCOMPARE(answers.Texts(), QStringList{Message("MSG0709")});
            const size_t found = window.Results()->ResultCount();
            QVERIFY2(found > 0 && found <= reference, qPrintable(QString::number(found)));
            earlier = window.LastScanned()->session->logFolder();
            QVERIFY(fs::is_directory(earlier));
        }

        const auto under = DeepWindow(work, "fat16");
        CMainWnd& window = under->Window();
        QStringList asked;
        bool popupHiddenWhileAsked = false;
        Poller answering([&] {
            auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return false;
            }
            asked.append(box->FindControl<QLabel>("message")->text());
            const auto popups = window.findChildren<CScanProcessWnd*>();
            popupHiddenWhileAsked =
                popups.size() == 1 && popups.front()->isHidden() && box->parentWidget() == &window;
            box->FindControl<QPushButton>(answer == 1 ? "okbtn" : "closebtn")->click();
            return true;
        });
        QVERIFY(test::ScanToResults(window));
        QCOMPARE(asked, QStringList{Message("MSG1206")});
        QVERIFY(popupHiddenWhileAsked);
        QCOMPARE(window.Results()->ResultCount(), reference);
        const std::string now = window.LastScanned()->session->logFolder();
        if (answer == 1) {
            QCOMPARE(now, earlier);
        } else {
            QVERIFY(now != earlier);
            QVERIFY(!fs::exists(earlier));
        }
    }

    void escapeIsIgnoredWhileTheScanAndTheSearchWork() {
        QTemporaryDir work;
        MainWindowUnderTest under(work.path(), {FixtureImage("fat12")});
        CMainWnd& window = under.Window();
        Click(window, "BtnDeletedRecovery");
        test::SelectEntry(window, window.Disks()->Entries().front());
        QStringList ignoredBy;
        const auto pressEscape = [&](WorkerHold& hold) {
            return [&] {
                auto* popup = ActivePopup<ProcessPopup>();
                if (popup == nullptr || !hold.Held()) {
                    return false;
                }
                QTest::keyClick(popup, Qt::Key_Escape);
                if (popup->isVisible() && ActivePopup<ProcessPopup>() == popup) {
                    ignoredBy.append(popup->LayoutName());
                }
                hold.Release();
                return true;
            };
        };
        auto scanHold = std::make_unique<WorkerHold>(IsKind<CScanProcessWnd>);
        auto poller = std::make_unique<Poller>(pressEscape(*scanHold));
        Click(window, "BtnScan");
        QVERIFY(poller->Done());
        // The search starts from the window's own loop, after the scan's pop-up has gone.
        scanHold.reset();
        WorkerHold searchHold(IsKind<CSearchProcessWnd>);
        poller = std::make_unique<Poller>(pressEscape(searchHold));
        QVERIFY(QTest::qWaitFor([&] { return window.CurrentPage() == kResultsPage; }, 60000));
        QCOMPARE(ignoredBy, QStringList({"ScanProcessWnd", "SearchProcessWnd"}));
    }

    // The pictures and one text file, whose category folder cannot be made (a file stands in its
    // place): the failure in red at the top with the system's text, the pictures below it; Detail
    // grows the window and shows the list, a second Detail returns to the first size; Open
    // Folder opens the recovery folder. The second run writes numbered copies.
    void aRecoveryListsEachOutcomeFailuresFirst() {
        QTemporaryDir work;
        const auto under = FastScanned(work, FixtureImage("fat32"));
        QVERIFY(under != nullptr);
        CMainWnd& window = under->Window();
        ResultsPage& results = *window.Results();
        test::CheckCategory(window, 0);
        const size_t pictures = results.CheckedCount();
        QVERIFY(pictures > 0);
        results.TypeTree()->setCurrentItem(results.NodeItem("txt"));
        FileListModel& model = *results.ListModel();
        QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        const QString text = QString::fromUtf8(model.RecordAt(0)->Name().data());

        QTemporaryDir target;
        const fs::path folder = target.path().toStdString();
        std::ofstream(folder / "document") << "in the way";

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        FileDialogAnswer choice(target.path());
        QSize first, grown, back;
        bool listShown = false, listHiddenAgain = false;
        QString counters;
        std::vector<std::pair<QString, QString>> rows;
        std::vector<bool> red;
        Poller poller([&] {
            auto* popup = ActivePopup<CRecoverProcessWnd>();
            if (popup == nullptr || !popup->FindControl("FinishBtn")->isVisible()) {
                return false;
            }
            auto* list = popup->FindControl<QTreeWidget>("DetailList");
            first = popup->size();
            popup->FindControl<QPushButton>("DetailBtn")->click();
            grown = popup->size();
            listShown = list->isVisible();
            popup->FindControl<QPushButton>("DetailBtn")->click();
            back = popup->size();
            listHiddenAgain = list->isHidden();
            counters = ControlText(popup->FindControl("recovered"));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = list->topLevelItem(i);
                rows.emplace_back(row->text(0), row->text(1));
                red.push_back(row->foreground(0).color() == QColor(0xFF, 0x00, 0x00));
            }
            popup->FindControl<QPushButton>("OpenBtn")->click();
            popup->FindControl<QPushButton>("CancelBtn")->isHidden()
                ? popup->FindControl<QPushButton>("closebtn")->click()
                : void();
            return true;
        });
        Click(window, "BtnRecover");
        QDesktopServices::unsetUrlHandler("file");
        QVERIFY(poller.Done());
        QCOMPARE(first, QSize(CRecoverProcessWnd::kBatchWidth, CRecoverProcessWnd::kHeight));
        QCOMPARE(grown, first + QSize(CRecoverProcessWnd::kDetailExtraWidth,
                                      CRecoverProcessWnd::kDetailExtraHeight));
        QVERIFY(listShown);
        QCOMPARE(back, first);
        QVERIFY(listHiddenAgain);
        const auto total = static_cast<int64_t>(pictures + 1);
        QCOMPARE(counters,
                 QString::fromStdString(FormatText(Message("MSG1102").toStdString(),
                                                   {total, total, total - 1, int64_t{1}})));
        QCOMPARE(rows.size(), pictures + 1);
        QVERIFY2(rows.front().first.endsWith(text), qPrintable(rows.front().first));
        QVERIFY(red.front());
        QVERIFY(!rows.front().second.isEmpty() && rows.front().second != "Success");
        QCOMPARE(rows.front().second, QString::fromStdString(ErrorText(err::kPathNotFound)));
        for (size_t i = 1; i < rows.size(); ++i) {
            QCOMPARE(rows[i].second, QString("Success"));
            QVERIFY(!red[i]);
            QVERIFY2(fs::exists(rows[i].first.toStdString()), qPrintable(rows[i].first));
            QVERIFY(rows[i].first.startsWith(QString::fromStdString((folder / "photo").string())));
        }
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(target.path())});

        // Again: nothing is replaced, every copy is numbered.
        test::RecoveryFinisher again;
        FileDialogAnswer sameFolder(target.path());
        Click(window, "BtnRecover");
        QVERIFY(again.Finished());
        QCOMPARE(again.Rows().size(), pictures + 1);
        for (size_t i = 1; i < again.Rows().size(); ++i) {
            QVERIFY2(again.Rows()[i].path.contains("(1)."), qPrintable(again.Rows()[i].path));
        }
    }

    // A rescued image whose map records all but its first sector as unreadable: every copy
    // read such sectors, and its row says so.
    void aCopyThatReadUnreadableSectorsOfARescuedImageIsMarked() {
        QTemporaryDir work;
        const fs::path image = fs::path(work.path().toStdString()) / "rescued.img";
        fs::copy_file(testing::FixtureImagePath("fat32"), image);
        const uintmax_t bytes = fs::file_size(image);
        std::ofstream(image.string() + ".map") << "0 +\n0 512 +\n512 " << bytes - 512 << " -\n";
        const auto under = FastScanned(work, QString::fromStdString(image.string()));
        QVERIFY(under != nullptr);
        CMainWnd& window = under->Window();
        test::CheckCategory(window, 0);
        const size_t pictures = window.Results()->CheckedCount();
        QVERIFY(pictures > 0);

        QTemporaryDir target;
        FileDialogAnswer choice(target.path());
        test::RecoveryFinisher finisher;
        Click(window, "BtnRecover");
        QVERIFY(finisher.Finished());
        QCOMPARE(finisher.Rows().size(), pictures);
        for (const test::RecoveryFinisher::Row& row : finisher.Rows()) {
            QCOMPARE(row.status, Message("MSG1104"));
            QVERIFY(!row.red);
        }
    }

    // A file whose disk holds no engine any more (gone, or scanned again since the search) is
    // counted as failed with its row; nothing is written. (The window drops the results of an
    // entry that goes, so the pop-up is driven by itself here.)
    void aFileWithoutAnEngineFails() {
        QTemporaryDir target;
        RecoveryJob job;
        job.folder = target.path().toStdString();
        FoundFile file;
        file.driveLetter = 1001;
        file.size = 10;
        file.SetName("orphan.jpg");
        job.single = file;
        CRecoverProcessWnd popup(std::move(job));
        QVERIFY(popup.ShowPopup(nullptr, popup.Width(), CRecoverProcessWnd::kHeight));
        test::RecoveryFinisher finisher;
        QCOMPARE(popup.RunModal(), int(CPopUpWnd::kResultOk));
        QCOMPARE(finisher.Rows().size(), size_t{1});
        QCOMPARE(finisher.Rows().front().path, QString("orphan.jpg"));
        QCOMPARE(finisher.Rows().front().status,
                 QString::fromStdString(ErrorText(err::kDeviceNotConnected)));
        QVERIFY(finisher.Rows().front().red);
        QCOMPARE(finisher.Counters(), QString::fromStdString(FormatText(
                                          Message("MSG1102").toStdString(),
                                          {int64_t{1}, int64_t{1}, int64_t{0}, int64_t{1}})));
        QVERIFY(fs::is_empty(target.path().toStdString()));
    }

    // Escape while the copy runs asks as Cancel does: "No" goes on, OK stops the copy and closes
    // the pop-up once the worker has stopped.
    void escapeDuringTheCopyAsksFirst() {
        QTemporaryDir work;
        const auto under = FastScanned(work, FixtureImage("fat32"));
        QVERIFY(under != nullptr);
        CMainWnd& window = under->Window();
        test::CheckCategory(window, 0);
        QVERIFY(window.Results()->CheckedCount() > 1);

        QTemporaryDir target;
        FileDialogAnswer choice(target.path());
        WorkerHold hold(IsKind<CRecoverProcessWnd>);
        MessageBoxAnswers answers({2, 1});
        bool stayedOpen = false;
        Poller poller([&] {
            auto* popup = ActivePopup<CRecoverProcessWnd>();
            if (popup == nullptr || !hold.Held()) {
                return false;
            }
            QTest::keyClick(popup, Qt::Key_Escape);
            stayedOpen = ActivePopup<CRecoverProcessWnd>() == popup;
            QTest::keyClick(popup, Qt::Key_Escape);
            hold.Release();
            return true;
        });
        Click(window, "BtnRecover");
        QVERIFY(poller.Done());
        QVERIFY(stayedOpen);
        QCOMPARE(answers.Texts(), QStringList({Message("MSG1103"), Message("MSG1103")}));
        QVERIFY(ActivePopup<CRecoverProcessWnd>() == nullptr);
        // Held at its first cancel check, the copy ends with the file it was on, if any.
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(target.path().toStdString())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        QVERIFY2(files <= 1, qPrintable(QString::number(files)));
    }

    // "Recover this file" in a file row's context menu: the folder is asked, the narrower
    // pop-up copies that one file, byte for byte, with the record's modification time.
    void oneFileIsRecoveredFromTheListsContextMenu() {
        QTemporaryDir work;
        const auto under = FastScanned(work, FixtureImage("fat32"));
        QVERIFY(under != nullptr);
        CMainWnd& window = under->Window();
        ResultsPage& results = *window.Results();
        results.TypeTree()->setCurrentItem(results.NodeItem("jpg"));
        const FoundFile record = *results.ListModel()->RecordAt(0);
        QTreeView* list = results.FileList();
        const QPoint row = list->visualRect(results.ListModel()->index(0, 1)).center();
        emit list->customContextMenuRequested(row);
        auto* menu = list->findChild<QMenu*>("FileRowMenu");
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().front()->text(), QString("Recover this file"));

        QTemporaryDir target;
        FileDialogAnswer choice(target.path());
        QSize size;
        Poller finisher([&] {
            auto* popup = ActivePopup<CRecoverProcessWnd>();
            if (popup == nullptr || !popup->FindControl("FinishBtn")->isVisible()) {
                return false;
            }
            size = popup->size();
            // Once the work is over Escape closes the pop-up.
            QTest::keyClick(popup, Qt::Key_Escape);
            return true;
        });
        menu->actions().front()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return finisher.Done(); }, 60000));
        QTRY_VERIFY(ActivePopup<CRecoverProcessWnd>() == nullptr);
        QCOMPARE(size, QSize(CRecoverProcessWnd::kSingleWidth, CRecoverProcessWnd::kHeight));

        const fs::path copy =
            fs::path(target.path().toStdString()) / "photo" / std::string(record.Name());
        QVERIFY2(fs::exists(copy), copy.c_str());
        const auto planted = testing::ReadManifest(testing::FixtureManifestPath("fat32"));
        const auto match = std::find_if(planted.begin(), planted.end(), [&](const auto& file) {
            return file.deleted && file.size == record.size;
        });
        QVERIFY(match != planted.end());
        QCOMPARE(testing::Sha256OfFile(copy), match->sha256);
        const std::optional<int64_t> when = workflow::RecordUnixTime(record, record.writeTime);
        QVERIFY(when.has_value());
        const auto written = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(fs::last_write_time(copy)).time_since_epoch());
        QCOMPARE(written.count(), *when);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::ProcessPopupsTest)
#include "process_popups_test.moc"
