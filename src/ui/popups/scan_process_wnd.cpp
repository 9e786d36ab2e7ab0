#include "ui/popups/scan_process_wnd.h"

#include "ui/disk_list/disk_entry.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/stage_text.h"
#include "ui/text/size_text.h"

#include <QLabel>

namespace torvane::ui {
CScanProcessWnd::CScanProcessWnd(std::vector<ScanJob>& jobs, std::shared_ptr<SessionRelay> relay)
    : ProcessPopup(QStringLiteral("ScanProcessWnd"), "ScanWnd", "MSG0709"),
      jobs_(jobs),
      relay_(std::move(relay)) {
    for (const ScanJob& job : jobs_) {
        stages_.push_back(StageText(*job.entry, "MSG0702", "MSG0703", false));
    }
    callbacks_.cancelled = [this] { return Gate(); };
    callbacks_.scanProgress = [this](const workflow::ScanProgress& step) {
        if (latest_.Offer(step)) {
            Post([this] { ShowProgress(latest_.Take()); });
        }
    };
    callbacks_.decideResume = [this](const workflow::EarlierScan& /*earlier*/) {
        return AskResume();
    };
    attached_ = std::make_unique<RelayScope>(*relay_, callbacks_);
}

CScanProcessWnd::~CScanProcessWnd() {
    StopWorker();
}

void CScanProcessWnd::Work() {
    for (size_t index = 0; index < jobs_.size(); ++index) {
        ScanJob& job = jobs_[index];
        Post([this, stage = stages_[index]] {
            SetControlText(FindControl("stage"), stage);
            ShowProgress({});
        });
        job.ran = true;
        job.session = std::make_unique<workflow::ScanSession>(RelayedCallbacks(relay_));
        job.open = job.session->Open(job.options);
        if (job.open.problem == workflow::OpenProblem::kCancelled) {
            job.session.reset();
            break;
        }
        if (!job.open.ok()) {
            job.session.reset();
            failed_ = &job;
            CloseFromWorker(kResultNoEngine);
            return;
        }
        // A deep scan's log stays for the next deep scan of the source, which may continue it.
        if (job.options.deep) {
            job.session->KeepLogFolder();
        }
        // A cancelled or failed scan keeps what it found so far: the search shows it.
        (void)job.session->Scan();
        if (CancelRequested()) {
            break;
        }
    }
    Post([this] { emit scanEnded(); });
    CloseFromWorker(kResultOk);
}

void CScanProcessWnd::ShowProgress(const workflow::ScanProgress& step) {
    const QString time =
        step.secondsLeft < 0
            ? Message("MSG0705")
            : Message("MSG0708") + QString::fromStdString(FormatDuration(step.secondsLeft));
    ShowPercent("MSG0704", step.percent);
    SetControlText(FindControl("time"), time);
    QWidget* sectors = FindControl("sectors");
    QWidget* files = FindControl("totalfile");
    const bool counting = step.total != 0;
    if (counting) {
        SetControlText(sectors, QString::fromStdString(FormatText(
                                    "%s %I64u / %I64u",
                                    {Message("MSG0706").toStdString(), step.done, step.total})));
        SetControlText(files, QString::fromStdString(FormatText(
                                  "%s %I64u", {Message("MSG0707").toStdString(), step.found})));
    }
    for (QWidget* counter : {sectors, files}) {
        if (counter != nullptr) {
            counter->setVisible(counting);
        }
    }
}

workflow::ResumeDecision CScanProcessWnd::AskResume() {
    // Asked on the window's thread, over the main window, with the pop-up out of the way; the
    // worker waits for the answer. (QWidget's own setVisible: hiding the dialog itself would
    // end its modal loop.)
    const int answer = AskOnWindowThread([this] {
        QWidget::setVisible(false);
        const int result = ShowMessage(static_cast<int>(MessageBoxKind::kQuestion), parentWidget(),
                                       Message("MSG1206"));
        QWidget::setVisible(true);
        return result;
    });
    return answer == 1 ? workflow::ResumeDecision::kContinue : workflow::ResumeDecision::kStartOver;
}

}  // namespace torvane::ui
