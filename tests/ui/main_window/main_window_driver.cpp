#include "main_window_driver.h"

#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/recover_process_wnd.h"
#include "ui/results/results_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <chrono>
#include <thread>

namespace torvane::ui::test {

MainWindowUnderTest::MainWindowUnderTest(const QString& folder, const QStringList& images,
                                         const std::filesystem::path& sysRoot) {
    const std::filesystem::path root = folder.toStdString();
    std::filesystem::create_directories(root / "sys/block");
    std::filesystem::create_directories(root / "proc/self");
    scanLogRoot_ = root / "ScanLog";
    MainWindowOptions options;
    options.sysRoot = sysRoot.empty() ? root : sysRoot;
    options.showAllDisks = !sysRoot.empty();
    options.scanLogRoot = scanLogRoot_;
    options.makeWatcher = [] { return std::make_unique<DeviceWatcher>(); };
    options.images = images;
    window_ = std::make_unique<CMainWnd>(std::move(options));
    window_->resize(1000, 650);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) {
        qWarning("the main window was not shown");
    }
}

void Click(CMainWnd& window, const char* name) {
    auto* control = window.FindControl(name);
    if (control == nullptr) {
        qWarning("no control %s", name);
        return;
    }
    QPoint where = control->rect().center();
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        where = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, where);
}

void SelectEntry(CMainWnd& window, const DiskEntry* entry) {
    DiskList* list = window.Disks()->List();
    list->setCurrentItem(window.Disks()->RowOf(entry));
}

bool ScanToResults(CMainWnd& window) {
    Click(window, "BtnScan");
    return QTest::qWaitFor([&] { return window.CurrentPage() == kResultsPage; }, 60000);
}

void CheckCategory(CMainWnd& window, int group) {
    if (QTreeWidgetItem* category = window.Results()->CategoryItem(group)) {
        category->setCheckState(0, Qt::Checked);
    }
}

MessageBoxAnswers::MessageBoxAnswers(std::vector<int> answers) : answers_(std::move(answers)) {
    connect(&poll_, &QTimer::timeout, this, &MessageBoxAnswers::Poll);
    poll_.start(10);
}

void MessageBoxAnswers::Poll() {
    auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) {
        return;
    }
    box->setProperty("answered", true);
    texts_.append(box->FindControl<QLabel>("message")->text());
    const int answer = answers_.empty() ? 1 : answers_.front();
    if (!answers_.empty()) {
        answers_.erase(answers_.begin());
    }
    box->FindControl<QPushButton>(answer == 1 ? "okbtn" : "closebtn")->click();
}

FileDialogAnswer::FileDialogAnswer(QString path) : path_(std::move(path)) {
    connect(&poll_, &QTimer::timeout, this, &FileDialogAnswer::Poll);
    poll_.start(10);
}

void FileDialogAnswer::Poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || answered_) {
        return;
    }
    answered_ = true;
    poll_.stop();
    if (path_.isEmpty()) {
        dialog->reject();
        return;
    }
    if (dialog->fileMode() == QFileDialog::Directory) {
        // The folder shown, with nothing selected in it, is the answer of a folder dialog; a
        // selected name would be taken relative to where the dialog opened.
        dialog->setDirectory(path_);
        dialog->selectFile(QString());
    } else {
        dialog->selectFile(path_);
    }
    static_cast<QDialog*>(dialog)->accept();
}

FileDialogAnswers::FileDialogAnswers(QStringList paths) : paths_(std::move(paths)) {
    connect(&poll_, &QTimer::timeout, this, &FileDialogAnswers::Poll);
    poll_.start(10);
}

void FileDialogAnswers::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* replace = qobject_cast<QMessageBox*>(modal);
        replace != nullptr && qobject_cast<QFileDialog*>(replace->parentWidget()) != nullptr) {
        if (QAbstractButton* yes = replace->button(QMessageBox::Yes)) {
            yes->click();
        }
        return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr || !dialog->isVisible() || dialog->property("answered").toBool()) {
        return;
    }
    dialog->setProperty("answered", true);
    const QStringList selected = dialog->selectedFiles();
    const QString offered = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
    offered_.append(offered);
    QString path = paths_.isEmpty() ? QString() : paths_.takeFirst();
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    if (path.endsWith(QLatin1Char('/'))) {
        path += offered;
    }
    // selectFile() leaves the name alone while the name field has the focus: the answer is
    // typed into it, as a user does.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(path);
    } else {
        dialog->selectFile(path);
    }
    // Later, so that a question the dialog asks meanwhile meets the next poll.
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
}

RecoveryFinisher::RecoveryFinisher() {
    connect(&poll_, &QTimer::timeout, this, &RecoveryFinisher::Poll);
    poll_.start(10);
}

void RecoveryFinisher::Poll() {
    auto* popup = qobject_cast<CRecoverProcessWnd*>(QApplication::activeModalWidget());
    if (popup == nullptr || finished_) {
        return;
    }
    auto* finish = popup->FindControl<QPushButton>("FinishBtn");
    if (!finish->isVisible() || !popup->WorkerFinished()) {
        return;
    }
    finished_ = true;
    poll_.stop();
    counters_ = ControlText(popup->FindControl("recovered"));
    const auto* list = popup->FindControl<QTreeWidget>("DetailList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows_.push_back({item->text(0), item->text(1),
                         item->foreground(0).color() == QColor(0xFF, 0x00, 0x00)});
    }
    finish->click();
}

WorkerHold::WorkerHold(std::vector<Stop> stops) : stops_(std::move(stops)) {
    ProcessPopup::SetGateHook([this](const ProcessPopup& popup) {
        const size_t stop = next_.load();
        if (ending_.load() || stop >= stops_.size() || !stops_[stop](popup)) {
            return;
        }
        heldAt_.store(static_cast<int>(stop) + 1);
        while (!release_.load() && !ending_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        release_.store(false);
        next_.store(stop + 1);
        heldAt_.store(0);
    });
}

WorkerHold::~WorkerHold() {
    ending_.store(true);
    while (Held()) {
        std::this_thread::yield();
    }
    ProcessPopup::SetGateHook(nullptr);
}

void WorkerHold::Release() {
    const int at = HeldAt();
    if (at == 0) {
        return;
    }
    release_.store(true);
    // The worker may reach the next stop before this thread looks again: wait until it has left
    // this one, not until it is held nowhere.
    while (HeldAt() == at) {
        std::this_thread::yield();
    }
}

Poller::Poller(std::function<bool()> step) : step_(std::move(step)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (done_ || running_) {
            return;
        }
        running_ = true;
        done_ = step_();
        running_ = false;
        if (done_) {
            timer_.stop();
        }
    });
    timer_.start(10);
}

}  // namespace torvane::ui::test
