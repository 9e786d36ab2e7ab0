#include "ntfs/read_ahead.h"

#include <algorithm>

namespace torvane {

ReadAhead::ReadAhead(SectorSource& source, uint32_t sectorSize, size_t pieceBytes, size_t slots)
    : source_(source), sectorSize_(sectorSize), slots_(std::max<size_t>(slots, 2)) {
    for (Slot& slot : slots_)
        slot.buffer.assign(pieceBytes, 0);
    reader_ = std::thread([this] { ReaderLoop(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

bool ReadAhead::CanRequest() const {
    std::lock_guard lock(mutex_);
    return slots_[requestAt_].state == SlotState::kFree;
}

void ReadAhead::Request(uint64_t lba, uint64_t count) {
    {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[requestAt_];
        slot.lba = lba;
        slot.count = std::min<uint64_t>(count, slot.buffer.size() / sectorSize_);
        slot.sectorsRead = 0;
        slot.error = err::kSuccess;
        slot.state = SlotState::kRequested;
        requestAt_ = (requestAt_ + 1) % slots_.size();
        ++pending_;
        ++unread_;
    }
    changed_.notify_all();
}

size_t ReadAhead::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

ReadPiece ReadAhead::Take() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[takeAt_];
    changed_.wait(lock, [&] { return slot.state == SlotState::kReady; });
    taken_ = true;
    --pending_;
    ReadPiece piece;
    piece.lba = slot.lba;
    piece.count = slot.count;
    piece.error = slot.error;
    piece.bytes = std::span<const uint8_t>(slot.buffer)
                      .first(static_cast<size_t>(slot.sectorsRead) * sectorSize_);
    return piece;
}

void ReadAhead::Release() {
    {
        std::lock_guard lock(mutex_);
        if (!taken_)
            return;
        slots_[takeAt_].state = SlotState::kFree;
        takeAt_ = (takeAt_ + 1) % slots_.size();
        taken_ = false;
    }
    changed_.notify_all();
}

void ReadAhead::DropPending() {
    std::unique_lock lock(mutex_);
    // Reads in progress write into their buffers: wait until the reader is done with them.
    changed_.wait(lock, [&] { return unread_ == 0; });
    size_t at = taken_ ? (takeAt_ + 1) % slots_.size() : takeAt_;
    for (; pending_ > 0; --pending_, at = (at + 1) % slots_.size())
        slots_[at].state = SlotState::kFree;
    // The ring goes on right after the piece held, or where the dropped pieces began.
    if (taken_)
        requestAt_ = readAt_ = (takeAt_ + 1) % slots_.size();
    else
        requestAt_ = readAt_ = takeAt_;
}

void ReadAhead::ReaderLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock,
                      [&] { return stop_ || slots_[readAt_].state == SlotState::kRequested; });
        if (stop_)
            return;
        Slot& slot = slots_[readAt_];
        const uint64_t lba = slot.lba;
        const uint64_t count = slot.count;
        lock.unlock();
        uint64_t sectorsRead = 0;
        const ErrorCode error =
            ReadSectors(count, source_, slot.buffer, lba, sectorSize_, &sectorsRead);
        lock.lock();
        slot.sectorsRead = std::min(sectorsRead, count);
        slot.error = error;
        slot.state = SlotState::kReady;
        readAt_ = (readAt_ + 1) % slots_.size();
        --unread_;
        changed_.notify_all();
    }
}

}  // namespace torvane
