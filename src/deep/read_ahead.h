// Reading the next pieces of a sweep on a second thread while the current one is examined.
//
// The sweep asks for pieces in the order it will examine them and takes them back in that same
// order; a small fixed ring of 64 KiB buffers bounds the memory and how far the reader runs
// ahead. When the sweep changes course (a carved file reached past its piece), the pieces asked
// for but not taken are dropped and asked for again from the new position.
//
// The reader thread reads through the given source while the sweep's thread may read the same
// device: sources read at explicit offsets (pread), so their reads do not disturb each other.
//
// Waking a sleeping thread costs more than reading a piece from the page cache, so a side that
// has to wait looks again for a few microseconds before it sleeps, and neither side wakes the
// other without need: the sweep wakes a sleeping reader only once half the ring is asked for (or
// when it has to wait itself), and the reader wakes the sweep only when it sleeps. The reader
// reads every piece asked for in one go before it waits again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

struct ReadPiece {
    uint64_t lba = 0;
    uint64_t count = 0;
    std::span<const uint8_t> bytes;  // the whole sectors that arrived, from lba on
    ErrorCode error = err::kSuccess;
};

class ReadAhead {
  public:
    // `slots` buffers of `pieceBytes` each (at least 2).
    ReadAhead(SectorSource& source, uint32_t sectorSize, size_t pieceBytes, size_t slots = 3);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // True when another piece may be asked for without waiting.
    bool CanRequest() const;
    // Asks for `count` sectors at `lba` (count * sectorSize at most pieceBytes). Only while
    // CanRequest.
    void Request(uint64_t lba, uint64_t count);
    // Pieces asked for and not yet taken.
    size_t Pending() const;
    // Waits for the oldest piece asked for. It stays valid until Release.
    ReadPiece Take();
    // Gives the taken piece's buffer back.
    void Release();
    // Drops every piece asked for but not taken (waiting for a read in progress to end; pieces
    // not begun are not read).
    void DropPending();

  private:
    enum class SlotState { kFree, kRequested, kReading, kReady };
    struct Slot {
        SlotState state = SlotState::kFree;
        uint64_t lba = 0;
        uint64_t count = 0;
        uint64_t sectorsRead = 0;
        ErrorCode error = err::kSuccess;
        std::span<uint8_t> buffer;  // a part of memory_
    };
    // The buffers start on page boundaries: the kernel copies out of the page cache several
    // times slower into a buffer that does not start on a cache line.
    static constexpr size_t kBufferAlignment = 4096;
    struct AlignedFree {
        void operator()(uint8_t* memory) const;
    };

    void ReaderLoop();

    SectorSource& source_;
    const uint32_t sectorSize_;
    std::unique_ptr<uint8_t[], AlignedFree> memory_;
    std::vector<Slot> slots_;
    // Ring positions: the next slot to ask for, to read and to take.
    size_t requestAt_ = 0;
    size_t readAt_ = 0;
    size_t takeAt_ = 0;
    size_t pending_ = 0;  // asked for and not taken
    size_t unread_ = 0;   // asked for and not read yet
    bool taken_ = false;  // the slot at takeAt_ is held by the sweep
    bool stop_ = false;
    bool readerIdle_ = false;    // the reader sleeps on readerWake_
    bool sweepWaiting_ = false;  // the sweep sleeps on sweepWake_
    mutable std::mutex mutex_;
    std::condition_variable readerWake_;
    std::condition_variable sweepWake_;
    std::thread reader_;
};

}  // namespace torvane
