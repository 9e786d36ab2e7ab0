#include "ui/popups/recover_process_wnd.h"

#include "platform/error.h"
#include "ui/disk_list/elided_label.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/text/language_table.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QUrl>

namespace torvane::ui {
namespace {

constexpr int kFileColumnWidth = 410;
constexpr int kFileColumnMinimum = 220;
constexpr int kStatusColumnWidth = 200;
constexpr int kStatusColumnMinimum = 110;

QString SectionText(const char* key, const char* fallback) {
    TextSection& section = LanguageTable::Instance().GetSection("RecoverProcessWnd");
    const std::string& text = LanguageTable::LookUp(section, key);
    return text.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(text);
}

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

CRecoverProcessWnd::CRecoverProcessWnd(RecoveryJob job)
    : ProcessPopup(QStringLiteral("RecoverProcessWnd"), "RecoverProcessWnd", "MSG1103"),
      job_(std::move(job)) {
    total_ = SingleMode() ? 1 : job_.files.size() + job_.folders.size();
    // The layout's least size is the batch's (less the window's one-pixel border); the single
    // file's pop-up is narrower.
    if (SingleMode() && LoadLayout(QStringLiteral("RecoverProcessWnd"))) {
        constexpr int kNarrower = kBatchWidth - kSingleWidth;
        Root()->setMinimumWidth(Root()->minimumWidth() - kNarrower);
        setMinimumWidth(minimumWidth() - kNarrower);
    }
}

CRecoverProcessWnd::~CRecoverProcessWnd() {
    StopWorker();
}

void CRecoverProcessWnd::OnWindowInit() {
    firstSize_ = size();
    if (auto* list = FindControl<QTreeWidget>("DetailList")) {
        list->setHeaderLabels(
            {SectionText("FileColumn", "File"), SectionText("StatusColumn", "Status")});
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(kStatusColumnMinimum);
        header->resizeSection(0, kFileColumnWidth);
        header->resizeSection(1, kStatusColumnWidth);
        connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int now) {
            if (column == 0 && now < kFileColumnMinimum) {
                header->resizeSection(0, kFileColumnMinimum);
            }
        });
    }
    ProcessPopup::OnWindowInit();
    ShowCounters(0, 0);
}

void CRecoverProcessWnd::Work() {
    if (SingleMode()) {
        RecoverRecords(std::span(&*job_.single, 1), {});
    } else {
        RecoverPieces(job_.files);
        // A checked folder comes back as the tree it was, at its own path below the folder; in
        // a category folder its children would be looked for one level too deep.
        if (!CancelRequested()) {
            RecoverRecords(job_.folders, {.keepPaths = true});
        }
    }
    if (!CancelRequested()) {
        Post([this] {
            ShowProgress({100, FullText(FindControl<QLabel>("current"))});
            FindControl("FinishBtn")->setVisible(true);
            FindControl("CancelBtn")->setVisible(false);
        });
    }
}

void CRecoverProcessWnd::RecoverPieces(const workflow::FoundFileList& files) {
    std::vector<FoundFile> piece;
    for (size_t first = 0; first < files.size() && !CancelRequested();
         first += workflow::kFoundFilePiece) {
        const ErrorCode read = files.Read(first, workflow::kFoundFilePiece, &piece);
        RecoverRecords(piece, {});
        if (read != err::kSuccess) {
            // The records past a failed read of the scan log are not known: counted as failed.
            const size_t unread = files.size() - first - piece.size();
            processed_ += unread;
            failed_ += unread;
            PostCounters();
            return;
        }
    }
}

void CRecoverProcessWnd::RecoverRecords(std::span<const FoundFile> records,
                                        const workflow::RecoveryOptions& options) {
    workflow::RecoveryCallbacks callbacks;
    callbacks.cancelled = [this] { return Gate(); };
    callbacks.progress = [this](const workflow::FileProgress& file) {
        const size_t done = processed_ * 100 + static_cast<size_t>(file.percent);
        Shown shown;
        shown.percent = static_cast<int>(done / std::max<size_t>(total_, 1));
        shown.current = QString::fromUtf8(file.file->Name().data(),
                                          static_cast<qsizetype>(file.file->Name().size()));
        if (shown_.Offer(shown)) {
            Post([this] { ShowProgress(shown_.Take()); });
        }
    };
    callbacks.outcome = [this](const workflow::FileOutcome& outcome) { Outcome(outcome); };

    // Files of one entry go to its engine together.
    size_t first = 0;
    while (first < records.size() && !CancelRequested()) {
        const uint16_t key = records[first].driveLetter;
        size_t end = first;
        while (end < records.size() && records[end].driveLetter == key) {
            ++end;
        }
        const auto engine = job_.engines.find(key);
        if (engine == job_.engines.end() || engine->second == nullptr) {
            // Its disk went or was scanned again since the search: nothing can copy it.
            for (size_t i = first; i < end; ++i) {
                const std::string_view name = records[i].Name();
                Failed(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       err::kDeviceNotConnected);
            }
        } else {
            std::vector<const FoundFile*> run;
            for (size_t i = first; i < end; ++i) {
                run.push_back(&records[i]);
            }
            (void)workflow::RecoverFiles(*engine->second, run, job_.folder, callbacks, options);
        }
        first = end;
    }
}

void CRecoverProcessWnd::Outcome(const workflow::FileOutcome& outcome) {
    using workflow::FileResult;
    if (outcome.result == FileResult::kCancelled) {
        return;
    }
    QString path = PathText(outcome.target);
    if (path.isEmpty() && outcome.file != nullptr) {
        const std::string_view name = outcome.file->Name();
        path = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    if (outcome.result != FileResult::kRecovered) {
        Failed(path, outcome.code);
        return;
    }
    ++processed_;
    const RowKind kind =
        outcome.touchesUnreadable ? RowKind::kRecoveredWithGaps : RowKind::kRecovered;
    Post([this, path, kind] {
        AddRow(path,
               kind == RowKind::kRecovered ? SectionText("Success", "Success") : Message("MSG1104"),
               kind);
    });
    PostCounters();
}

void CRecoverProcessWnd::Failed(const QString& path, ErrorCode code) {
    ++processed_;
    ++failed_;
    // The system's text in English, whatever the language: it names the error exactly.
    const QString text = QString::fromStdString(ErrorText(code));
    Post([this, path, text] { AddRow(path, text, RowKind::kFailed); });
    PostCounters();
}

void CRecoverProcessWnd::ShowProgress(const Shown& shown) {
    ShowPercent("MSG1101", shown.percent);
    SetElidedText(FindControl<QLabel>("current"), shown.current);
}

void CRecoverProcessWnd::PostCounters() {
    Post([this, processed = processed_, failed = failed_] { ShowCounters(processed, failed); });
}

void CRecoverProcessWnd::ShowCounters(size_t processed, size_t failed) {
    SetControlText(
        FindControl("recovered"),
        FormatMessage("MSG1102",
                      {static_cast<int64_t>(processed), static_cast<int64_t>(total_),
                       static_cast<int64_t>(processed - failed), static_cast<int64_t>(failed)}));
}

void CRecoverProcessWnd::AddRow(const QString& path, const QString& status, RowKind kind) {
    auto* list = FindControl<QTreeWidget>("DetailList");
    if (list == nullptr) {
        return;
    }
    auto* row = new QTreeWidgetItem({path, status});
    row->setToolTip(0, path);
    row->setTextAlignment(1, Qt::AlignCenter);
    if (kind == RowKind::kFailed) {
        for (int column = 0; column < 2; ++column) {
            row->setForeground(column, QColor(0xFF, 0x00, 0x00));
        }
        list->insertTopLevelItem(0, row);
    } else {
        list->addTopLevelItem(row);
    }
}

void CRecoverProcessWnd::OnWorkerFinished() {
    if (closeWhenStopped_) {
        done(kResultCancel);
    }
}

void CRecoverProcessWnd::Notify(const Notification& message) {
    if (message.type == QLatin1String("click")) {
        const QString& name = message.senderName;
        if (name == QLatin1String("closebtn") || name == QLatin1String("CancelBtn")) {
            Cancel();
            return;
        }
        if (name == QLatin1String("FinishBtn")) {
            done(kResultOk);
            return;
        }
        if (name == QLatin1String("OpenBtn")) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(job_.folder)));
            return;
        }
        if (name == QLatin1String("DetailBtn")) {
            ToggleDetails();
            return;
        }
    }
    ProcessPopup::Notify(message);
}

void CRecoverProcessWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        ProcessPopup::keyPressEvent(event);
        return;
    }
    event->accept();
    // While the copy runs, as Cancel (asked first): the worker must stop before the window goes.
    if (WorkerFinished()) {
        done(kResultCancel);
    } else {
        Cancel();
    }
}

void CRecoverProcessWnd::Cancel() {
    if (FindControl("FinishBtn")->isVisible()) {
        done(kResultOk);
        return;
    }
    if (!AskToCancel()) {
        return;
    }
    if (WorkerFinished()) {
        done(kResultCancel);
    } else {
        closeWhenStopped_ = true;
    }
}

void CRecoverProcessWnd::ToggleDetails() {
    QWidget* list = FindControl("DetailList");
    if (list->isHidden()) {
        resize(width() + kDetailExtraWidth, height() + kDetailExtraHeight);
        list->setVisible(true);
    } else {
        list->setVisible(false);
        resize(firstSize_);
    }
    if (const QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace torvane::ui
