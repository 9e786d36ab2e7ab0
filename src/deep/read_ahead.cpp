#include "deep/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace torvane {

namespace {

// How long a side keeps looking before it goes to sleep. The other side usually answers within
// a few microseconds, and being woken takes longer than that (much longer on a busy machine).
constexpr auto kSpinTime = std::chrono::microseconds(50);

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits under `lock` until `ready`: first by looking again for a short while, then asleep on
// `wake` with `sleeping` set so that the other side knows to notify.
template <typename Ready>
void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, bool& sleeping,
             Ready ready) {
    if (ready())
        return;
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    do {
        lock.unlock();
        for (int i = 0; i < 16; ++i)
            Pause();
        lock.lock();
        if (ready())
            return;
    } while (std::chrono::steady_clock::now() < until);
    sleeping = true;
    wake.wait(lock, ready);
    sleeping = false;
}

}  // namespace

ReadAhead::ReadAhead(SectorSource& source, uint32_t sectorSize, size_t pieceBytes, size_t slots)
    : source_(source), sectorSize_(sectorSize), slots_(std::max<size_t>(slots, 2)) {
    const size_t stride = (pieceBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    const size_t total = std::max<size_t>(stride * slots_.size(), kBufferAlignment);
    memory_.reset(
        static_cast<uint8_t*>(::operator new[](total, std::align_val_t{kBufferAlignment})));
    std::fill_n(memory_.get(), total, uint8_t{0});
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].buffer = std::span<uint8_t>(memory_.get() + i * stride, pieceBytes);
    reader_ = std::thread([this] { ReaderLoop(); });
}

void ReadAhead::AlignedFree::operator()(uint8_t* memory) const {
    ::operator delete[](memory, std::align_val_t{kBufferAlignment});
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    readerWake_.notify_one();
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
        // Half the ring asked for leaves the sweep the other half to examine while the reader
        // wakes up.
        if (readerIdle_ && unread_ >= slots_.size() / 2)
            readerWake_.notify_one();
    }
}

size_t ReadAhead::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

ReadPiece ReadAhead::Take() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[takeAt_];
    if (slot.state != SlotState::kReady) {
        // The sweep caught up with the reader: whatever is asked for is needed now.
        if (readerIdle_)
            readerWake_.notify_one();
        WaitFor(lock, sweepWake_, sweepWaiting_, [&] { return slot.state == SlotState::kReady; });
    }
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
    std::lock_guard lock(mutex_);
    if (!taken_)
        return;
    slots_[takeAt_].state = SlotState::kFree;
    takeAt_ = (takeAt_ + 1) % slots_.size();
    taken_ = false;
}

void ReadAhead::DropPending() {
    std::unique_lock lock(mutex_);
    // Pieces not begun are given up at once; a read in progress writes into its buffer, so it
    // is waited for.
    for (Slot& slot : slots_) {
        if (slot.state == SlotState::kRequested) {
            slot.state = SlotState::kFree;
            --unread_;
        }
    }
    WaitFor(lock, sweepWake_, sweepWaiting_, [&] { return unread_ == 0; });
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
        WaitFor(lock, readerWake_, readerIdle_,
                [&] { return stop_ || slots_[readAt_].state == SlotState::kRequested; });
        if (stop_)
            return;
        // Everything asked for is read before the reader sleeps again.
        while (!stop_ && slots_[readAt_].state == SlotState::kRequested) {
            Slot& slot = slots_[readAt_];
            slot.state = SlotState::kReading;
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
            if (sweepWaiting_)
                sweepWake_.notify_one();
        }
    }
}

}  // namespace torvane
