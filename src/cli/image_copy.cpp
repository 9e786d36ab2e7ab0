/*
 * Runs an opened image writer to its end and decides what happens to the image file. The writer
 * reports through a callback, which records the sectors done, updates the terminal line and asks
 * for a stop after an interrupt. That recorded count then selects the outcome: a full copy is
 * flushed and summed up, an interrupted one is deleted, and a failed one is kept unless it is
 * empty and new.
 */
#include "cli/image_copy.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/size_text.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;

// Reached through the writer's user data. The count starts at 0, so a copy that fails before its
// first report counts as having copied nothing.
struct CopyState {
    ProgressLine* line = nullptr;
    uint64_t sectorsDone = 0;
};

int OnImageProgress(void* user, int percent, uint64_t done, uint64_t total, int32_t secondsLeft) {
    auto* state = static_cast<CopyState*>(user);
    // Stored before the interrupt test, so that the message about a cancelled copy includes the
    // sectors of this report.
    state->sectorsDone = done;
    // A copy that has just finished is kept whole, whatever arrives now.
    if (Interrupted() && done < total)
        return RESULT_CANCELLED;
    if (state->line->enabled()) {
        state->line->Show("Imaging " + std::to_string(percent) + "%, " + std::to_string(done) +
                              " / " + std::to_string(total) + " sectors, " +
                              TimeLeftText(secondsLeft),
                          done == total);
    }
    return 0;
}

std::string CopiedText(uint64_t sectors, uint32_t sectorSize) {
    return std::to_string(sectors) + " sectors (" + SizeText(sectors * sectorSize) + ")";
}

// "sectors A-B of SOURCE", with the disk's own sector numbers when the source starts later.
std::string PieceText(const ImageWriter& writer, const ImageJob& job, uint64_t done) {
    const uint64_t pieceSectors = std::max<uint64_t>(kImagePieceBytes / writer.sectorSize, 1);
    // The final piece may be short: with 20 sectors, pieces of 8 and 16 done, min(8, 4) gives 16 +
    // 4 - 1 = 19, so the text reads "sectors 16-19". If the source starts at disk sector 100, the
    // disk sectors are 116-119.
    const uint64_t last = done + std::min(pieceSectors, writer.sectorCount - done) - 1;
    std::string text =
        "sectors " + std::to_string(done) + "-" + std::to_string(last) + " of " + job.source;
    if (writer.firstSector != 0) {
        text += " (disk sectors " + std::to_string(writer.firstSector + done) + "-" +
                std::to_string(writer.firstSector + last) + ")";
    }
    return text;
}

// A system message as a sentence of its own, whether or not it ends with a full stop.
std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

// Written data can still fail on its way to the disk; only a flushed image counts as written.
ErrorCode FlushImage(const fs::path& target) {
    // The file is opened again because the writer's own handles are closed by now.
    FileHandle file;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(target, &file); rc != err::kSuccess)
        return rc;
    return file.Flush();
}

}  // namespace

int CopyImageAndReport(ImageWriter* writer, const ImageJob& job, ProgressLine* progress) {
    CopyState state;
    state.line = progress;
    writer->progress = &OnImageProgress;
    // `state` is a local, so the callback may run only during this call.
    writer->userData = &state;
    // Kept before the copy: CopyImage closes the writer's handles.
    const uint32_t sectorSize = writer->sectorSize;
    const uint64_t total = writer->sectorCount;
    ErrorCode code = CopyImage(writer);
    progress->Clear();
    const uint64_t done = state.sectorsDone;
    std::error_code ec;

    // Success also requires that the last report reached the total, and it is tested before the
    // interrupt, so a late Ctrl-C does not delete a finished image.
    if (code == err::kSuccess && done == total) {
        if (const ErrorCode flushed = FlushImage(job.target); flushed != err::kSuccess) {
            PrintError("cannot write " + job.target.string() + ": " + ErrorText(flushed) +
                       "; the image may be incomplete");
            return 1;
        }
        std::printf("Imaged %s (%s) to %s: %s, %llu bytes\n", job.source.c_str(), job.where.c_str(),
                    job.target.c_str(), CopiedText(done, sectorSize).c_str(),
                    static_cast<unsigned long long>(done * sectorSize));
        if (job.scannable)
            std::printf("scan it with: torvane-cli scan %s\n", job.target.c_str());
        std::fflush(stdout);
        return 0;
    }
    // The interrupt flag is tested as well as the code, so an interrupt that coincides with
    // another error is still handled as an interrupt.
    if (code == RESULT_CANCELLED || Interrupted()) {
        fs::remove(job.target, ec);
        PrintError("interrupted after " + CopiedText(done, sectorSize) + "; the incomplete image " +
                   job.target.string() +
                   (ec ? " could not be deleted: " + ec.message() : " was deleted"));
        return InterruptedExitStatus();
    }

    // The sectors done are also the index of the first sector not copied, which is where the
    // failing piece begins.
    std::string message =
        code == err::kReadFault
            ? "cannot read " + PieceText(*writer, job, done) + ": " + Sentence(ErrorText(code)) +
                  " The copy stopped there: "
            : "cannot write " + job.target.string() + ": " + Sentence(ErrorText(code)) + " ";
    // A target that existed before the run is not removed here, even when no sector was copied.
    if (done == 0 && !job.targetExisted) {
        fs::remove(job.target, ec);
        message += "nothing was copied.";
    } else {
        message += job.target.string() + " keeps the first " + CopiedText(done, sectorSize) +
                   " of " + std::to_string(total) + ".";
    }
    PrintError(message);
    return 1;
}

}  // namespace torvane::cli
