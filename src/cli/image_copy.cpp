#include "cli/image_copy.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/size_text.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "workflow/image_job.h"

namespace torvane::cli {
namespace {

int OnImageProgress(ProgressLine* line, int percent, uint64_t done, uint64_t total,
                    int32_t secondsLeft) {
    // A copy that has just finished is kept whole, whatever arrives now.
    if (Interrupted() && done < total)
        return RESULT_CANCELLED;
    if (line->enabled()) {
        line->Show("Imaging " + std::to_string(percent) + "%, " + std::to_string(done) + " / " +
                       std::to_string(total) + " sectors, " + TimeLeftText(secondsLeft),
                   done == total);
    }
    return 0;
}

std::string CopiedText(uint64_t sectors, uint32_t sectorSize) {
    return std::to_string(sectors) + " sectors (" + SizeText(sectors * sectorSize) + ")";
}

// "sectors A-B of SOURCE", with the disk's own sector numbers when the source starts later.
std::string PieceText(const workflow::ImageCopyOutcome& outcome, const ImageJob& job) {
    std::string text = "sectors " + std::to_string(outcome.failedFirst) + "-" +
                       std::to_string(outcome.failedLast) + " of " + job.source;
    if (outcome.firstSector != 0) {
        text += " (disk sectors " + std::to_string(outcome.firstSector + outcome.failedFirst) +
                "-" + std::to_string(outcome.firstSector + outcome.failedLast) + ")";
    }
    return text;
}

// A system message as a sentence of its own, whether or not it ends with a full stop.
std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

}  // namespace

int CopyImageAndReport(ImageWriter* writer, const ImageJob& job, ProgressLine* progress) {
    workflow::ImageCopyJob copy;
    copy.target = job.target;
    copy.targetExisted = job.targetExisted;
    copy.progress = [progress](int percent, uint64_t done, uint64_t total, int32_t secondsLeft) {
        return OnImageProgress(progress, percent, done, total, secondsLeft);
    };
    copy.stopRequested = [] { return Interrupted(); };
    const workflow::ImageCopyOutcome outcome = workflow::RunImageCopy(writer, copy);
    progress->Clear();
    const uint64_t done = outcome.sectorsCopied;
    const uint32_t sectorSize = outcome.sectorSize;

    switch (outcome.end) {
        case workflow::ImageCopyEnd::kComplete:
            std::printf("Imaged %s (%s) to %s: %s, %llu bytes\n", job.source.c_str(),
                        job.where.c_str(), job.target.c_str(), CopiedText(done, sectorSize).c_str(),
                        static_cast<unsigned long long>(done * sectorSize));
            if (job.scannable)
                std::printf("scan it with: torvane-cli scan %s\n", job.target.c_str());
            std::fflush(stdout);
            return 0;
        case workflow::ImageCopyEnd::kCancelled:
            PrintError("interrupted after " + CopiedText(done, sectorSize) +
                       "; the incomplete image " + job.target.string() +
                       (outcome.removeError
                            ? " could not be deleted: " + outcome.removeError.message()
                            : " was deleted"));
            return InterruptedExitStatus();
        case workflow::ImageCopyEnd::kReadFailed:
        case workflow::ImageCopyEnd::kWriteFailed: break;
    }
    if (outcome.flushFailed) {
        PrintError("cannot write " + job.target.string() + ": " + ErrorText(outcome.code) +
                   "; the image may be incomplete");
        return 1;
    }
    std::string message = outcome.end == workflow::ImageCopyEnd::kReadFailed
                              ? "cannot read " + PieceText(outcome, job) + ": " +
                                    Sentence(ErrorText(outcome.code)) + " The copy stopped there: "
                              : "cannot write " + job.target.string() + ": " +
                                    Sentence(ErrorText(outcome.code)) + " ";
    if (outcome.imageRemoved) {
        message += "nothing was copied.";
    } else {
        message += job.target.string() + " keeps the first " + CopiedText(done, sectorSize) +
                   " of " + std::to_string(outcome.sectorsTotal) + ".";
    }
    PrintError(message);
    return 1;
}

}  // namespace torvane::cli
