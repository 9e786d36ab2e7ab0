#include "cli/image_rescue.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/size_text.h"
#include "imaging/rescue_copy.h"
#include "imaging/rescue_map.h"
#include "platform/file_handle.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;

struct RescueDisplay {
    ProgressLine* line = nullptr;
    RescueProgress last;
};

const char* PassName(int pass) {
    switch (pass) {
        case 1: return "copying";
        case 2: return "copying skipped areas";
        case 3: return "trimming";
        case 4: return "scraping";
        default: return "retrying";
    }
}

std::string RateText(double bytesPerSecond) {
    return SizeText(static_cast<uint64_t>(bytesPerSecond)) + "/s";
}

std::string SecondsText(uint64_t seconds) {
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

std::string AreasText(uint64_t areas) {
    return std::to_string(areas) + (areas == 1 ? " area" : " areas");
}

std::string ProgressText(const RescueProgress& p) {
    const uint64_t percent = p.totalBytes == 0
                                 ? 100
                                 : static_cast<uint64_t>(static_cast<double>(p.finishedBytes) *
                                                         100.0 / static_cast<double>(p.totalBytes));
    std::string text = "Rescue, " + std::string(PassName(p.pass)) + ": " +
                       std::to_string(std::min<uint64_t>(percent, 100)) + "%, " +
                       SizeText(p.finishedBytes) + " copied, " +
                       SizeText(p.badBytes + p.pendingBytes) + " unreadable in " +
                       AreasText(p.errorAreas) + ", " + RateText(p.currentBytesPerSecond) +
                       " (average " + RateText(p.averageBytesPerSecond) + "), last good read " +
                       SecondsText(p.msSinceGoodRead / 1000) + " ago, ";
    text += p.secondsLeft < 0 ? "estimating time"
                              : SecondsText(static_cast<uint64_t>(p.secondsLeft)) + " left";
    return text;
}

void OnProgress(void* user, const RescueProgress& progress) {
    auto* display = static_cast<RescueDisplay*>(user);
    display->last = progress;
    if (display->line->enabled())
        display->line->Show(ProgressText(progress), progress.finished);
}

bool OnCancelled(void*) {
    return Interrupted();
}

// Opens the image: a fresh one is emptied and sized (holes read as zeros, so the unreadable
// areas need no writing); a continued one keeps its bytes and grows to the source's length
// (ddrescue leaves an image short while its end is not copied).
ErrorCode OpenRescueImage(const RescueJob& job, bool continues, FileHandle* file,
                          std::string* problem) {
    if (const ErrorCode rc = FileHandle::OpenReadWrite(job.target, file); rc != err::kSuccess) {
        *problem = "cannot open " + job.target.string() + ": " + ErrorText(rc);
        return rc;
    }
    uint64_t length = 0;
    if (const ErrorCode rc = file->Size(&length); rc != err::kSuccess) {
        *problem = "cannot measure " + job.target.string() + ": " + ErrorText(rc);
        return rc;
    }
    if (continues && length > job.bytes) {
        *problem = job.target.string() + " (" + std::to_string(length) + " bytes) is larger than " +
                   job.source + " (" + std::to_string(job.bytes) +
                   " bytes): it is not an image of it";
        return err::kInvalidParameter;
    }
    ErrorCode rc = err::kSuccess;
    if (!continues)
        rc = file->Truncate(0);
    if (rc == err::kSuccess && length != job.bytes)
        rc = file->Truncate(job.bytes);
    if (rc != err::kSuccess)
        *problem = "cannot size " + job.target.string() + ": " + ErrorText(rc);
    return rc;
}

std::string SummaryText(const RescueMap& map) {
    const uint64_t unreadable = map.BytesWith(AreaStatus::kBadSector) +
                                map.BytesWith(AreaStatus::kNonTrimmed) +
                                map.BytesWith(AreaStatus::kNonScraped);
    const uint64_t areas = map.AreasWith(AreaStatus::kBadSector) +
                           map.AreasWith(AreaStatus::kNonTrimmed) +
                           map.AreasWith(AreaStatus::kNonScraped);
    std::string text = SizeText(map.BytesWith(AreaStatus::kFinished)) + " (" +
                       std::to_string(map.BytesWith(AreaStatus::kFinished)) + " bytes) copied";
    if (unreadable != 0) {
        text += ", " + SizeText(unreadable) + " (" + std::to_string(unreadable) +
                " bytes) unreadable in " + AreasText(areas) + ", zeros in the image";
    }
    if (const uint64_t left = map.BytesWith(AreaStatus::kNonTried); left != 0)
        text += ", " + SizeText(left) + " not read yet";
    return text;
}

}  // namespace

fs::path RescueMapPathFor(const fs::path& image) {
    fs::path map = image;
    map += ".map";
    return map;
}

bool RescueContinues(const RescueJob& job) {
    std::error_code ec;
    return !job.overwrite && fs::exists(RescueMapPathFor(job.target), ec);
}

int RescueImageAndReport(const RescueJob& job, ProgressLine* progress) {
    const fs::path mapPath = RescueMapPathFor(job.target);
    const bool continues = RescueContinues(job);
    RescueMap map(job.bytes);
    if (continues) {
        std::error_code ec;
        if (!fs::exists(job.target, ec)) {
            PrintError(mapPath.string() + " exists but its image " + job.target.string() +
                       " does not; restore the image, or remove the map to start over");
            return 1;
        }
        std::string why;
        if (const ErrorCode rc = LoadRescueMap(mapPath, job.bytes, &map, &why);
            rc != err::kSuccess) {
            PrintError("cannot continue from " + mapPath.string() + ": " + why +
                       "; remove it (or use --overwrite) to start over");
            return 1;
        }
    }
    std::unique_ptr<SectorDevice> source;
    bool direct = false;
    if (const ErrorCode rc = OpenRescueSource(job.device, &source, &direct); rc != err::kSuccess) {
        PrintError("cannot read " + job.device.string() + ": " + ErrorText(rc));
        return 1;
    }
    FileHandle image;
    std::string problem;
    if (OpenRescueImage(job, continues, &image, &problem) != err::kSuccess) {
        PrintError(problem);
        return 1;
    }
    if (continues) {
        std::printf("Continuing the rescue of %s from %s: %s\n", job.source.c_str(),
                    mapPath.c_str(), SummaryText(map).c_str());
        std::fflush(stdout);
    }

    RescueOptions options;
    options.sectorSize = job.sectorSize;
    options.pieceBytes = direct ? kDirectPieceBytes : kBufferedPieceBytes;
    options.retries = job.retries;
    RescueDisplay display;
    display.line = progress;
    RescueCallbacks callbacks;
    callbacks.user = &display;
    callbacks.progress = &OnProgress;
    callbacks.cancelled = &OnCancelled;
    const ErrorCode rc =
        RunRescueCopy(*source, job.sourceOffset, image.fd(), &map, mapPath, options, callbacks);
    progress->Clear();

    if (rc == err::kSuccess) {
        std::printf("Rescued %s (%s) to %s: %s; map %s\n", job.source.c_str(), job.where.c_str(),
                    job.target.c_str(), SummaryText(map).c_str(), mapPath.c_str());
        if (job.scannable)
            std::printf("scan it with: torvane-cli scan %s\n", job.target.c_str());
        std::fflush(stdout);
        return 0;
    }
    if (rc == err::kCancelled || Interrupted()) {
        PrintError("interrupted: " + job.target.string() + " and " + mapPath.string() +
                   " keep what was copied (" + SummaryText(map) +
                   "); run the same command again to continue");
        return InterruptedExitStatus();
    }
    PrintError("the rescue stopped: " + ErrorText(rc) + "; " + job.target.string() + " and " +
               mapPath.string() + " keep what was copied (" + SummaryText(map) +
               "), and the same command continues them");
    return 1;
}

}  // namespace torvane::cli
