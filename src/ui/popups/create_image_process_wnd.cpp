#include "ui/popups/create_image_process_wnd.h"

#include "engine/recovery_engine.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"

// Outside any namespace: the resource's registration function lives at global scope.
static bool InitCreateImageResources() {
    Q_INIT_RESOURCE(create_image);
    return true;
}

namespace torvane::ui {

namespace {

constexpr auto kShowInterval = std::chrono::milliseconds(40);

std::string Text(const char* key) {
    return Message(key).toStdString();
}

}  // namespace

CCreateImageProcessWnd::CCreateImageProcessWnd(ImageCopySource source, std::filesystem::path target,
                                               bool targetExisted)
    : ProcessPopup(QString::fromLatin1(kCreateImageLayout), kCreateImageSection, "MSG0306"),
      source_(std::move(source)),
      target_(std::move(target)),
      targetExisted_(targetExisted) {
    static const bool registered = InitCreateImageResources();
    Q_UNUSED(registered);
}

void CCreateImageProcessWnd::Work() {
    Post([this] {
        SetControlText(FindControl("stage"), QString::fromStdString(FormatText(
                                                 "%s %s", {Text("MSG0302"), target_.string()})));
    });
    ImageWriter writer;
    const ErrorCode opened = OpenImageWriterOnDevice(
        &writer, target_, source_.device, source_.firstSector, source_.sectorCount, nullptr);
    if (opened != err::kSuccess) {
        workflow::RemoveEmptyNewImage(target_, targetExisted_);
        outcome_.end = workflow::ImageCopyEnd::kWriteFailed;
        outcome_.code = opened;
        CloseFromWorker(kResultFailed);
        return;
    }
    workflow::ImageCopyJob job;
    job.target = target_;
    job.targetExisted = targetExisted_;
    job.progress = [this](int percent, uint64_t done, uint64_t total, int32_t secondsLeft) -> int {
        if (Gate()) {
            return RESULT_CANCELLED;
        }
        ShowProgress(percent, done, total, secondsLeft);
        return 0;
    };
    job.stopRequested = [this] { return CancelRequested(); };
    outcome_ = workflow::RunImageCopy(&writer, job);
    switch (outcome_.end) {
        case workflow::ImageCopyEnd::kComplete: CloseFromWorker(kResultComplete); break;
        case workflow::ImageCopyEnd::kCancelled: CloseFromWorker(kResultCancelled); break;
        case workflow::ImageCopyEnd::kReadFailed:
        case workflow::ImageCopyEnd::kWriteFailed: CloseFromWorker(kResultFailed); break;
    }
}

void CCreateImageProcessWnd::ShowProgress(int percent, uint64_t done, uint64_t total,
                                          int32_t secondsLeft) {
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now - lastShown_ < kShowInterval) {
        return;
    }
    lastShown_ = now;
    Post(
        [this, percent, done, total, secondsLeft] { SetTexts(percent, done, total, secondsLeft); });
}

void CCreateImageProcessWnd::SetTexts(int percent, uint64_t done, uint64_t total,
                                      int32_t secondsLeft) {
    ShowPercent("MSG0301", percent);
    const std::string time =
        secondsLeft < 0 ? FormatText("%s", {Text("MSG0304")})
                        : FormatText("%s %s", {Text("MSG0305"), FormatDuration(secondsLeft)});
    SetControlText(FindControl("time"), QString::fromStdString(time));
    SetControlText(
        FindControl("sectors"),
        QString::fromStdString(FormatText("%s %I64u / %I64u", {Text("MSG0303"), done, total})));
}

}  // namespace torvane::ui
