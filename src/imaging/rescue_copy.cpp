#include "imaging/rescue_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/time.h"

namespace torvane {

namespace {

constexpr size_t kBufferAlignment = 4096;
// The skip never grows past this share of the source (nor past 1 GiB).
constexpr uint64_t kMaxSkipDivisor = 100;
constexpr uint64_t kMaxSkipBytes = uint64_t{1} << 30;
constexpr uint64_t kRateWindowMs = 3000;

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

enum class ReadOutcome { kGood, kBad, kFailed };

class RescueRun {
  public:
    RescueRun(SectorDevice& source, uint64_t sourceOffset, int imageFd, RescueMap* map,
              const std::filesystem::path& mapPath, const RescueOptions& options,
              const RescueCallbacks& callbacks)
        : source_(source),
          sourceOffset_(sourceOffset),
          imageFd_(imageFd),
          map_(*map),
          mapPath_(mapPath),
          options_(options),
          callbacks_(callbacks),
          clock_(options.clockMs != nullptr ? options.clockMs : TickCountMs) {}

    ErrorCode Run();

  private:
    ErrorCode CopyForward();
    ErrorCode CopyFromBothEnds();
    ErrorCode Trim();
    ErrorCode Scrape();
    ErrorCode Retry();
    ErrorCode ReadSectorBySector(AreaStatus status);

    // Reads [pos, pos + size) (at most one piece) and writes it to the image; marks it
    // finished, or `onError` when the read fails.
    ReadOutcome Copy(uint64_t pos, uint64_t size, AreaStatus onError);
    // After each read: cancel, a due map save, a due progress report.
    ErrorCode Checkpoint(uint64_t pos);
    ErrorCode SaveMap();
    void Report(bool finished);
    void EnterPhase(RescuePhase phase, int pass);

    SectorDevice& source_;
    uint64_t sourceOffset_;
    int imageFd_;
    RescueMap& map_;
    const std::filesystem::path& mapPath_;
    const RescueOptions& options_;
    const RescueCallbacks& callbacks_;
    uint64_t (*clock_)();

    std::unique_ptr<uint8_t, FreeDeleter> buffer_;
    ErrorCode failure_ = err::kSuccess;  // a failed write or a source that stopped answering
    uint64_t startMs_ = 0;
    uint64_t lastSaveMs_ = 0;
    uint64_t lastReportMs_ = 0;
    uint64_t lastGoodMs_ = 0;
    uint64_t copiedThisRun_ = 0;
    uint64_t readErrors_ = 0;
    // The current rate: bytes copied since the window began.
    uint64_t windowStartMs_ = 0;
    uint64_t windowStartBytes_ = 0;
    double currentRate_ = 0;
};

ErrorCode WriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return SetLastErrorFromErrno(n < 0 ? errno : ENOSPC, IoDirection::kWrite);
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return err::kSuccess;
}

ReadOutcome RescueRun::Copy(uint64_t pos, uint64_t size, AreaStatus onError) {
    size_t done = 0;
    ErrorCode rc = err::kSuccess;
    while (done < size) {
        size_t got = 0;
        rc = source_.ReadAt(sourceOffset_ + pos + done,
                            {buffer_.get() + done, static_cast<size_t>(size - done)}, &got);
        if (rc != err::kSuccess)
            break;
        if (got == 0) {
            // The device ended early (it shrank, or was swapped): nothing more can be read.
            rc = err::kReadFault;
            break;
        }
        done += got;
    }
    if (rc == err::kSuccess) {
        if (const ErrorCode wrote = WriteAll(imageFd_, buffer_.get(), size, pos);
            wrote != err::kSuccess) {
            failure_ = wrote;
            return ReadOutcome::kFailed;
        }
        map_.Set(pos, size, AreaStatus::kFinished);
        copiedThisRun_ += size;
        lastGoodMs_ = clock_();
        return ReadOutcome::kGood;
    }
    // A bad sector reads as EIO (or a media error); a vanished device answers otherwise, and
    // marking the rest of it unreadable would only hide that.
    if (rc != err::kReadFault && rc != err::kIoDevice && rc != err::kGenFailure &&
        rc != err::kNotReady) {
        failure_ = rc;
        return ReadOutcome::kFailed;
    }
    ++readErrors_;
    map_.Set(pos, size, onError);
    return ReadOutcome::kBad;
}

void RescueRun::EnterPhase(RescuePhase phase, int pass) {
    map_.phase = phase;
    map_.pass = pass;
    map_.currentPos = 0;
}

ErrorCode RescueRun::CopyForward() {
    const uint64_t piece = options_.pieceBytes;
    const uint64_t sector = options_.sectorSize;
    const uint64_t maxSkip =
        std::max(std::min(map_.size() / kMaxSkipDivisor, kMaxSkipBytes) / sector * sector, piece);
    uint64_t skip = options_.firstSkipBytes;
    uint64_t pos = map_.currentPos;
    RescueArea area;
    while (map_.NextArea(pos, AreaStatus::kNonTried, &area)) {
        // Pieces keep to piece boundaries, so that a resumed copy reads the same pieces.
        const uint64_t boundary = (area.pos / piece + 1) * piece;
        const uint64_t size = std::min(boundary - area.pos, area.size);
        const ReadOutcome outcome = Copy(area.pos, size, AreaStatus::kNonTrimmed);
        if (outcome == ReadOutcome::kFailed)
            return failure_;
        pos = area.pos + size;
        if (outcome == ReadOutcome::kBad) {
            pos += skip;
            pos -= pos % sector;
            skip = std::min(skip * 2, maxSkip);
        } else {
            skip = options_.firstSkipBytes;
        }
        if (const ErrorCode rc = Checkpoint(std::min(pos, map_.size())); rc != err::kSuccess)
            return rc;
    }
    return err::kSuccess;
}

ErrorCode RescueRun::CopyFromBothEnds() {
    const uint64_t piece = options_.pieceBytes;
    RescueArea area;
    uint64_t from = 0;
    while (map_.NextArea(from, AreaStatus::kNonTried, &area)) {
        uint64_t front = area.pos;
        uint64_t back = area.pos + area.size;
        bool atFront = true;
        while (front < back) {
            const uint64_t size = std::min(piece, back - front);
            const uint64_t pos = atFront ? front : back - size;
            const ReadOutcome outcome = Copy(pos, size, AreaStatus::kNonTrimmed);
            if (outcome == ReadOutcome::kFailed)
                return failure_;
            if (atFront)
                front += size;
            else
                back -= size;
            atFront = !atFront;
            if (const ErrorCode rc = Checkpoint(pos); rc != err::kSuccess)
                return rc;
        }
        from = area.pos + area.size;
    }
    return err::kSuccess;
}

ErrorCode RescueRun::Trim() {
    const uint64_t sector = options_.sectorSize;
    RescueArea area;
    uint64_t from = 0;
    while (map_.NextArea(from, AreaStatus::kNonTrimmed, &area)) {
        uint64_t front = area.pos;
        uint64_t back = area.pos + area.size;
        // Leading edge forward, until a sector fails.
        while (front < back) {
            const uint64_t size = std::min(sector, back - front);
            const ReadOutcome outcome = Copy(front, size, AreaStatus::kBadSector);
            if (outcome == ReadOutcome::kFailed)
                return failure_;
            front += size;
            if (const ErrorCode rc = Checkpoint(front); rc != err::kSuccess)
                return rc;
            if (outcome == ReadOutcome::kBad)
                break;
        }
        // Trailing edge backward, until a sector fails.
        while (front < back) {
            const uint64_t size = std::min(sector, back - front);
            const ReadOutcome outcome = Copy(back - size, size, AreaStatus::kBadSector);
            if (outcome == ReadOutcome::kFailed)
                return failure_;
            back -= size;
            if (const ErrorCode rc = Checkpoint(back); rc != err::kSuccess)
                return rc;
            if (outcome == ReadOutcome::kBad)
                break;
        }
        if (front < back)
            map_.Set(front, back - front, AreaStatus::kNonScraped);
        from = area.pos + area.size;
    }
    return err::kSuccess;
}

// Reads every area marked `status` one sector at a time; a sector that fails is marked bad.
ErrorCode RescueRun::ReadSectorBySector(AreaStatus status) {
    const uint64_t sector = options_.sectorSize;
    RescueArea area;
    uint64_t from = 0;
    while (map_.NextArea(from, status, &area)) {
        const uint64_t size = std::min(sector, area.size);
        if (Copy(area.pos, size, AreaStatus::kBadSector) == ReadOutcome::kFailed)
            return failure_;
        from = area.pos + size;
        if (const ErrorCode rc = Checkpoint(from); rc != err::kSuccess)
            return rc;
    }
    return err::kSuccess;
}

ErrorCode RescueRun::Scrape() {
    return ReadSectorBySector(AreaStatus::kNonScraped);
}

ErrorCode RescueRun::Retry() {
    // A resumed retry pass continues where it was; its earlier retries count as done.
    for (int round = std::max(1, map_.pass - 4); round <= options_.retries; ++round) {
        EnterPhase(RescuePhase::kRetrying, 4 + round);
        if (const ErrorCode rc = ReadSectorBySector(AreaStatus::kBadSector); rc != err::kSuccess)
            return rc;
    }
    return err::kSuccess;
}

ErrorCode RescueRun::SaveMap() {
    // The image first: the map must not call data finished that a crash could still lose.
    if (::fdatasync(imageFd_) != 0)
        return SetLastErrorFromErrno(errno, IoDirection::kWrite);
    lastSaveMs_ = clock_();
    return SaveRescueMap(mapPath_, map_, options_.program);
}

void RescueRun::Report(bool finished) {
    if (callbacks_.progress == nullptr)
        return;
    const uint64_t now = clock_();
    RescueProgress progress = ProgressOfMap(map_);
    progress.readErrors = readErrors_;
    if (now - windowStartMs_ >= kRateWindowMs || currentRate_ == 0) {
        if (now > windowStartMs_) {
            currentRate_ = static_cast<double>(copiedThisRun_ - windowStartBytes_) * 1000.0 /
                           static_cast<double>(now - windowStartMs_);
        }
        if (now - windowStartMs_ >= kRateWindowMs) {
            windowStartMs_ = now;
            windowStartBytes_ = copiedThisRun_;
        }
    }
    progress.currentBytesPerSecond = currentRate_;
    if (now > startMs_) {
        progress.averageBytesPerSecond =
            static_cast<double>(copiedThisRun_) * 1000.0 / static_cast<double>(now - startMs_);
    }
    progress.msSinceGoodRead = now - lastGoodMs_;
    const uint64_t left = progress.nonTriedBytes + progress.pendingBytes;
    if (finished)
        progress.secondsLeft = 0;
    else if (progress.averageBytesPerSecond >= 1)
        progress.secondsLeft =
            static_cast<int64_t>(static_cast<double>(left) / progress.averageBytesPerSecond);
    progress.finished = finished;
    lastReportMs_ = now;
    callbacks_.progress(callbacks_.user, progress);
}

ErrorCode RescueRun::Checkpoint(uint64_t pos) {
    map_.currentPos = pos;
    if (callbacks_.cancelled != nullptr && callbacks_.cancelled(callbacks_.user))
        return err::kCancelled;
    const uint64_t now = clock_();
    if (now - lastSaveMs_ >= options_.mapIntervalMs) {
        if (const ErrorCode rc = SaveMap(); rc != err::kSuccess)
            return rc;
    }
    if (now - lastReportMs_ >= options_.progressIntervalMs)
        Report(false);
    return err::kSuccess;
}

ErrorCode RescueRun::Run() {
    const uint64_t sector = options_.sectorSize;
    if (sector == 0 || options_.pieceBytes == 0 || options_.pieceBytes % sector != 0 ||
        options_.firstSkipBytes % sector != 0 || map_.size() % sector != 0 || imageFd_ < 0) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    buffer_.reset(static_cast<uint8_t*>(std::aligned_alloc(
        kBufferAlignment,
        (options_.pieceBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment)));
    if (!buffer_) {
        SetLastError(err::kNotEnoughMemory);
        return err::kNotEnoughMemory;
    }
    startMs_ = lastSaveMs_ = lastGoodMs_ = windowStartMs_ = clock_();
    lastReportMs_ = startMs_ - std::min(startMs_, options_.progressIntervalMs);
    // A map from the start: an image beside its map is always one that can be continued, and a
    // map that cannot be written stops the copy before it reads anything.
    if (const ErrorCode rc = SaveMap(); rc != err::kSuccess) {
        SetLastError(rc);
        return rc;
    }
    Report(false);

    // Each stage runs over what the ones before it left, so a map from any stage (ours or
    // ddrescue's) continues at the stage it names; later stages' work left over in it is
    // picked up in its turn.
    ErrorCode rc = err::kSuccess;
    const RescuePhase start = map_.phase;
    const bool copying = start == RescuePhase::kCopying;
    if (copying && map_.pass <= 1) {
        map_.pass = 1;
        rc = CopyForward();
    }
    if (rc == err::kSuccess) {
        if (!copying || map_.pass != 2)
            EnterPhase(RescuePhase::kCopying, 2);
        rc = CopyFromBothEnds();
    }
    if (rc == err::kSuccess) {
        EnterPhase(RescuePhase::kTrimming, 3);
        rc = Trim();
    }
    if (rc == err::kSuccess) {
        EnterPhase(RescuePhase::kScraping, 4);
        rc = Scrape();
    }
    if (rc == err::kSuccess) {
        if (start != RescuePhase::kRetrying)
            map_.pass = 4;
        rc = Retry();
    }
    if (rc == err::kSuccess)
        EnterPhase(RescuePhase::kFinished, 1);
    const ErrorCode saved = SaveMap();
    Report(rc == err::kSuccess);
    rc = FirstError(rc, saved);
    SetLastError(rc);
    return rc;
}

}  // namespace

RescueProgress ProgressOfMap(const RescueMap& map) {
    RescueProgress progress;
    progress.totalBytes = map.size();
    progress.finishedBytes = map.BytesWith(AreaStatus::kFinished);
    progress.nonTriedBytes = map.BytesWith(AreaStatus::kNonTried);
    progress.pendingBytes =
        map.BytesWith(AreaStatus::kNonTrimmed) + map.BytesWith(AreaStatus::kNonScraped);
    progress.badBytes = map.BytesWith(AreaStatus::kBadSector);
    progress.errorAreas = map.AreasWith(AreaStatus::kNonTrimmed) +
                          map.AreasWith(AreaStatus::kNonScraped) +
                          map.AreasWith(AreaStatus::kBadSector);
    progress.position = map.currentPos;
    progress.pass = map.pass;
    return progress;
}

ErrorCode RunRescueCopy(SectorDevice& source, uint64_t sourceOffset, int imageFd, RescueMap* map,
                        const std::filesystem::path& mapPath, const RescueOptions& options,
                        const RescueCallbacks& callbacks) {
    if (map == nullptr) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    RescueRun run(source, sourceOffset, imageFd, map, mapPath, options, callbacks);
    return run.Run();
}

}  // namespace torvane
