// Image creation from the disk page: the target file, its checks, the copy and the scan after it.
#include "ui/main_window/main_window.h"

#include "disk/disk_sysfs.h"
#include "disk/whole_disks.h"
#include "imaging/image_target_check.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/create_image_process_wnd.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"
#include "workflow/image_job.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>

namespace torvane::ui {

namespace {

namespace fs = std::filesystem;

constexpr int kInformation = static_cast<int>(MessageBoxKind::kInformation);
constexpr int kQuestion = static_cast<int>(MessageBoxKind::kQuestion);

// What is to be imaged, as the checks, the suggested name and the copy see it.
// The selection points into the plan: it stays where it was made.
struct ImagingPlan {
    ImagingPlan() = default;
    ImagingPlan(const ImagingPlan&) = delete;
    ImagingPlan& operator=(const ImagingPlan&) = delete;

    PartitionRecord record;
    ImageSelection selection;
    ImageCopySource source;
    QString suggestedName;
};

// The file system's name for the suggested file name; a name never holds a folder separator.
std::string FileSystemForName(const PartitionRecord& record) {
    std::string name = record.fileSystemName.empty() ? record.typeName : record.fileSystemName;
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

void PlanImaging(const DiskSources::ImagingChoice& choice, const fs::path& root,
                 ImagingPlan& plan) {
    plan.source.device = DeviceNodeOf(root, choice.diskName);
    if (choice.record) {
        plan.record = *choice.record;
        // A gap, a disk without volumes or a partition without a node of its own is a range of
        // its disk: a target anywhere on that disk is refused.
        if (plan.record.volumeDevice.IsNone()) {
            (void)ReadDiskDeviceNumber(root, plan.record.diskName, &plan.record.volumeDevice);
        }
        plan.selection.partition = &plan.record;
        plan.source.firstSector = plan.record.startSector;
        plan.source.sectorCount = plan.record.sectorCount;
        plan.suggestedName = QString::fromStdString(FormatText(
            "%d (%s, %s)", {int64_t{plan.record.driveLetter}, FileSystemForName(plan.record),
                            FormatSize(static_cast<int64_t>(plan.record.totalBytes))}));
    } else {
        plan.selection.wholeDiskNumber = choice.wholeDiskNumber;
        plan.suggestedName = QString::fromStdString(
            FormatText("Physical Disk %d", {int64_t{choice.wholeDiskNumber} + 1}));
    }
}

// The save dialog, offering `fileName`; empty when the user cancelled it. It asks itself before an
// existing file is replaced.
fs::path AskImageTarget(QWidget* owner, const QString& fileName) {
    QFileDialog dialog(owner, QString(), QString(), QStringLiteral("Image Files (*.img)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("img"));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return fs::path(dialog.selectedFiles().front().toStdString());
}

// The "Messages" key of the reason the target cannot take the image, or nullptr.
const char* RefusalOf(const DiskEnumerator& disks, const ImagingPlan& plan, const fs::path& target,
                      uint64_t imageBytes) {
    // The file behind a loop device being imaged is the source itself.
    if (workflow::IsLoopBackingFile(plan.source.device, target)) {
        return "MSG0218";
    }
    ImageTargetProblem problem = CheckImageTarget(disks, plan.selection, target, imageBytes);
    // A file being replaced gives its room back.
    if (problem == ImageTargetProblem::kNotEnoughSpace &&
        workflow::FitsOverReplacedFile(target, imageBytes)) {
        problem = ImageTargetProblem::kNone;
    }
    switch (problem) {
        case ImageTargetProblem::kNone: return nullptr;
        case ImageTargetProblem::kNothingSelected: return "MSG0216";
        case ImageTargetProblem::kOnImagedVolume: return "MSG0218";
        case ImageTargetProblem::kFat32TooSmall: return "MSG0220";
        case ImageTargetProblem::kFatTooSmall: return "MSG0219";
        case ImageTargetProblem::kNotEnoughSpace: return "MSG0221";
    }
    return "MSG0217";
}

// A pause that keeps the window painting.
void Pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tells how a copy that did not complete ended; true when an image is left to be scanned.
bool ReportUnfinishedImage(QWidget* owner, int result, const workflow::ImageCopyOutcome& outcome,
                           const fs::path& target) {
    const std::string path = target.string();
    if (result == CCreateImageProcessWnd::kResultCancelled) {
        ShowMessage(kInformation, owner,
                    outcome.removeError
                        ? FormatMessage("MSG0308", {path, outcome.removeError.message()})
                        : FormatMessage("MSG0307", {path}));
        return false;
    }
    Pause(100);
    ShowMessage(kInformation, owner, Message("MSG0217"));
    if (outcome.end == workflow::ImageCopyEnd::kReadFailed) {
        const uint64_t first = outcome.firstSector + outcome.failedFirst;
        const uint64_t last = outcome.firstSector + outcome.failedLast;
        ShowMessage(kInformation, owner,
                    outcome.sectorsCopied == 0
                        ? FormatMessage("MSG0310", {first, last})
                        : FormatMessage("MSG0309", {first, last, path, outcome.sectorsCopied}));
    }
    return outcome.sectorsCopied > 0 && !outcome.imageRemoved;
}

}  // namespace

void CMainWnd::StartImageCreation() {
    const DiskSources::ImagingChoice choice =
        createImageMode_ ? disks_->SelectedForImaging() : DiskSources::ImagingChoice{};
    if (!choice.Chosen()) {
        ShowMessage(kInformation, this, Message("MSG0216"));
        return;
    }
    const DiskEnumerator& disks = disks_->Enumerator();
    ImagingPlan plan;
    PlanImaging(choice, options_.sysRoot, plan);
    const uint64_t imageBytes = ImageByteCount(disks, plan.selection);

    // The suggestion carries the suffix itself: a size such as "40.00 MB" holds a dot, and the
    // dialog adds its default suffix only to names without one.
    QString name = plan.suggestedName + QStringLiteral(".img");
    fs::path target;
    for (;;) {
        target = AskImageTarget(this, name);
        if (target.empty()) {
            return;
        }
        const char* refusal = RefusalOf(disks, plan, target, imageBytes);
        if (refusal == nullptr) {
            break;
        }
        ShowMessage(kInformation, this, Message(refusal));
        name = QString::fromStdString(target.string());
    }

    std::error_code ec;
    const bool targetExisted = fs::exists(target, ec);
    CCreateImageProcessWnd popup(plan.source, target, targetExisted);
    if (!popup.ShowPopup(this, CCreateImageProcessWnd::kWidth, CCreateImageProcessWnd::kHeight)) {
        return;
    }
    const int result = popup.RunModal();
    if (result != CCreateImageProcessWnd::kResultComplete &&
        !ReportUnfinishedImage(this, result, popup.Outcome(), target)) {
        return;
    }
    if (ShowMessage(kQuestion, this, Message("MSG0214")) != 1) {
        return;
    }
    Notification deepRecovery;
    deepRecovery.type = QStringLiteral("click");
    deepRecovery.senderName = QStringLiteral("BtnDeepRecovery");
    SelectMode(deepRecovery);
    disks_->AddImageFile(QString::fromStdString(target.string()));
    disks_->SelectLastImage();
}

}  // namespace torvane::ui
