#include "ui/preview/preview_process_wnd.h"

#include "platform/player_processes.h"
#include "preview/document_view.h"
#include "preview/preview_kind.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/preview/preview_wnd.h"

#include <algorithm>
#include <system_error>

// The pop-up's layout, linked in from the static library only when named.
static void InitPreviewResources() {
    Q_INIT_RESOURCE(preview);
}

namespace torvane::ui {

CPreviewProcessWnd::CPreviewProcessWnd(PreviewJob job, CPreviewWnd* holder)
    : ProcessPopup(kPreviewLayout, kPreviewLayout, "MSG0903"),
      job_(std::move(job)),
      holder_(holder) {
    static const bool resources = [] {
        InitPreviewResources();
        return true;
    }();
    Q_UNUSED(resources);
}

void CPreviewProcessWnd::OnWindowInit() {
    QString name;
    if (job_.record != nullptr) {
        const std::string_view raw = job_.record->Name();
        name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    // The language section first (it starts the worker, whose texts come queued after these).
    ProcessPopup::OnWindowInit();
    SetControlText(FindControl("FileName"), name);
    SetControlText(FindControl("stage"), Message("MSG0902") + QLatin1Char(' ') + name);
}

void CPreviewProcessWnd::Work() {
    RunPreviewExtraction();
}

void CPreviewProcessWnd::RunPreviewExtraction() {
    CPreviewWnd& holder = *holder_;
    holder.record = *job_.record;
    holder.byteCount = holder.buffer.size();
    holder.kind = preview::PreviewKindOf(holder.record.Name());
    holder.view.reset();
    holder.conversion.reset();

    // The players this program started go before anything else: the next file may be a media
    // file again, and the old one is theirs until they have ended.
    StopPlayerProcesses();
    if (!job_.staleMediaFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(job_.staleMediaFile, ignored);
    }
    if (holder.kind.document) {
        holder.view = preview::CreateDocumentView(
            holder.kind.extension,
            {.dataFolder = job_.dataFolder, .timeLimit = job_.conversionLimit});
    }

    ErrorCode result = err::kInvalidParameter;
    if (job_.engine != nullptr) {
        result = job_.engine->ExtractForPreview(&holder.record, &holder.tempPath, holder.buffer,
                                                &holder.byteCount, &PreviewProgress, this);
    }
    if (result == err::kCancelled || CancelRequested()) {
        CloseFromWorker(kResultCancelled);
        return;
    }
    if (result != err::kSuccess && holder.tempPath.empty() &&
        holder.byteCount == holder.buffer.size()) {
        // An engine that failed before it placed anything left the capacity there: nothing
        // of the zero-filled buffer is the file's.
        holder.byteCount = 0;
    }
    if (holder.view != nullptr && !holder.tempPath.empty()) {
        // Under the view's own time limit; the pop-up stays responsive meanwhile.
        holder.conversion = holder.view->Convert(holder.tempPath, &holder.convertedText);
    }
    // A cancel confirmed while the conversion ran still counts.
    CloseFromWorker(CancelRequested() ? kResultCancelled : kResultDone);
}

int CPreviewProcessWnd::PreviewProgress(void* popup, int percent, ErrorCode /*errorCode*/) {
    return static_cast<CPreviewProcessWnd*>(popup)->Progress(percent);
}

int CPreviewProcessWnd::Progress(int percent) {
    if (Gate()) {
        return err::kCancelled;
    }
    const int shown = std::clamp(percent, 0, 100);
    Post([this, shown] { ShowPercent("MSG0901", shown); });
    return 0;
}

}  // namespace torvane::ui
