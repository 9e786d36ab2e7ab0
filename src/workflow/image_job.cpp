#include "workflow/image_job.h"

#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>

#include "disk/disk_enumerator.h"
#include "platform/file_handle.h"

namespace torvane::workflow {
namespace {

namespace fs = std::filesystem;

struct CopyState {
    const ImageCopyJob* job = nullptr;
    uint64_t sectorsDone = 0;
    bool stopped = false;
};

int OnPiece(void* user, int percent, uint64_t done, uint64_t total, int32_t secondsLeft) {
    auto* state = static_cast<CopyState*>(user);
    state->sectorsDone = done;
    if (!state->job->progress)
        return 0;
    const int answer = state->job->progress(percent, done, total, secondsLeft);
    // A copy that has just finished is kept whole, whatever the answer.
    if (answer == 0 || done >= total)
        return 0;
    state->stopped = true;
    return answer;
}

// Written data can still fail on its way to the disk; only a flushed image counts as written.
ErrorCode FlushImage(const fs::path& target) {
    FileHandle file;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(target, &file); rc != err::kSuccess)
        return rc;
    return file.Flush();
}

void RemoveImage(const fs::path& target, ImageCopyOutcome* outcome) {
    fs::remove(target, outcome->removeError);
    outcome->imageRemoved = true;
}

}  // namespace

ImageCopyOutcome RunImageCopy(ImageWriter* writer, const ImageCopyJob& job) {
    CopyState state;
    state.job = &job;
    writer->progress = &OnPiece;
    writer->userData = &state;
    ImageCopyOutcome outcome;
    // Kept before the copy: CopyImage closes the writer's handles.
    outcome.sectorSize = writer->sectorSize;
    outcome.firstSector = writer->firstSector;
    outcome.sectorsTotal = writer->sectorCount;
    const ErrorCode code = CopyImage(writer);
    outcome.sectorsCopied = state.sectorsDone;
    outcome.code = code;

    if (code == err::kSuccess && outcome.sectorsCopied == outcome.sectorsTotal) {
        if (const ErrorCode flushed = FlushImage(job.target); flushed != err::kSuccess) {
            outcome.end = ImageCopyEnd::kWriteFailed;
            outcome.code = flushed;
            outcome.flushFailed = true;
        }
        return outcome;
    }
    if (state.stopped || (job.stopRequested && job.stopRequested())) {
        outcome.end = ImageCopyEnd::kCancelled;
        RemoveImage(job.target, &outcome);
        return outcome;
    }
    outcome.end = code == err::kReadFault ? ImageCopyEnd::kReadFailed : ImageCopyEnd::kWriteFailed;
    if (outcome.end == ImageCopyEnd::kReadFailed) {
        const uint64_t pieceSectors =
            std::max<uint64_t>(kImagePieceBytes / std::max<uint32_t>(outcome.sectorSize, 1), 1);
        const uint64_t left =
            outcome.sectorsTotal - std::min(outcome.sectorsCopied, outcome.sectorsTotal);
        outcome.failedFirst = outcome.sectorsCopied;
        outcome.failedLast =
            outcome.sectorsCopied + std::max<uint64_t>(std::min(pieceSectors, left), 1) - 1;
    }
    if (outcome.sectorsCopied == 0 && !job.targetExisted)
        RemoveImage(job.target, &outcome);
    return outcome;
}

void RemoveEmptyNewImage(const fs::path& target, bool targetExisted) {
    std::error_code ec;
    if (!targetExisted && fs::is_regular_file(target, ec) && fs::file_size(target, ec) == 0)
        fs::remove(target, ec);
}

bool FitsOverReplacedFile(const fs::path& target, uint64_t imageBytes) {
    struct stat replaced {};
    uint64_t freeBytes = 0;
    if (::stat(target.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode) ||
        replaced.st_nlink != 1 ||
        DiskEnumerator::GetVolumeFreeBytes(target, &freeBytes) != err::kSuccess) {
        return false;
    }
    return freeBytes + static_cast<uint64_t>(replaced.st_blocks) * 512 > imageBytes;
}

bool IsLoopBackingFile(const fs::path& device, const fs::path& target) {
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0)
        return false;
    FileHandle loop;
    if (FileHandle::OpenReadOnly(device, &loop) != err::kSuccess)
        return false;
    loop_info64 info{};
    if (::ioctl(loop.fd(), LOOP_GET_STATUS64, &info) != 0)
        return false;
    return info.lo_inode == file.st_ino && info.lo_device == static_cast<uint64_t>(file.st_dev);
}

}  // namespace torvane::workflow
