#include "ui/popups/process_popup.h"

#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressBar>

#include <chrono>

// The pop-ups' layouts, linked in from the static library only when named.
static void InitPopupResources() {
    Q_INIT_RESOURCE(popups);
}

namespace torvane::ui {

ProcessPopup::ProcessPopup(QString layoutName, std::string languageSection,
                           std::string cancelQuestionKey)
    : CPopUpWnd(std::move(layoutName)),
      languageSection_(std::move(languageSection)),
      cancelQuestionKey_(std::move(cancelQuestionKey)) {
    static const bool resources = [] {
        InitPopupResources();
        return true;
    }();
    Q_UNUSED(resources);
}

ProcessPopup::~ProcessPopup() {
    StopWorker();
}

void ProcessPopup::StopWorker() {
    if (!worker_.joinable()) {
        return;
    }
    // The program quitting ends every event loop, also this pop-up's: the worker is asked to
    // stop, and the events it may wait for (a question it asks) are still handled meanwhile.
    cancelRequested_.store(true);
    while (!workerFinished_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker_.join();
}

void ProcessPopup::OnWindowInit() {
    ApplyLanguage(languageSection_);
    worker_ = std::thread([this] {
        Work();
        workerFinished_.store(true);
        Post([this] { OnWorkerFinished(); });
    });
}

void ProcessPopup::Notify(const Notification& message) {
    if (message.type == QLatin1String("click") &&
        (message.senderName == QLatin1String("closebtn") ||
         message.senderName == QLatin1String("cancelbtn"))) {
        (void)AskToCancel();
        return;
    }
    CPopUpWnd::Notify(message);
}

bool ProcessPopup::AskToCancel() {
    if (cancelRequested_.load()) {
        return true;
    }
    if (questionOpen_) {
        return false;
    }
    bool confirmed = false;
    {
        // Held while the question is open: the worker's next Gate() waits for the answer.
        const std::lock_guard<std::mutex> guard(lock_);
        questionOpen_ = true;
        const int answer = ShowMessage(static_cast<int>(MessageBoxKind::kQuestion), this,
                                       ui::Message(cancelQuestionKey_.c_str()));
        questionOpen_ = false;
        confirmed = answer == 1;
        if (confirmed) {
            cancelRequested_.store(true);
        }
    }
    EndWithPendingResult();
    return confirmed;
}

namespace {

std::function<void(const ProcessPopup&)>& GateHook() {
    static std::function<void(const ProcessPopup&)> hook;
    return hook;
}

}  // namespace

void ProcessPopup::SetGateHook(std::function<void(const ProcessPopup&)> hook) {
    GateHook() = std::move(hook);
}

bool ProcessPopup::Gate() {
    if (GateHook()) {
        GateHook()(*this);
    }
    const std::lock_guard<std::mutex> guard(lock_);
    return cancelRequested_.load();
}

void ProcessPopup::Post(std::function<void()> update) {
    // Queued calls to a pop-up that is gone are dropped with it.
    QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
}

void ProcessPopup::ShowPercent(const char* labelKey, int percent) {
    SetControlText(FindControl("percent"),
                   QString::fromStdString(FormatText(
                       "%s %d%%", {ui::Message(labelKey).toStdString(), int64_t{percent}})));
    if (auto* bar = FindControl<QProgressBar>("progress")) {
        bar->setValue(percent);
    }
}

void ProcessPopup::CloseFromWorker(int result) {
    Post([this, result] {
        pendingResult_ = result;
        if (!questionOpen_) {
            EndWithPendingResult();
        }
    });
}

void ProcessPopup::EndWithPendingResult() {
    if (pendingResult_.has_value()) {
        const int result = *pendingResult_;
        pendingResult_.reset();
        done(result);
    }
}

int ProcessPopup::AskOnWindowThread(const std::function<int()>& ask) {
    int answer = 0;
    QMetaObject::invokeMethod(
        this, [&answer, &ask] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace torvane::ui
