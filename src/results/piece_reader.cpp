/*
 * Reads a file in pieces and hands them out in file order, sharing the work between the caller and
 * one helper thread. Next reads and examines the even pieces itself, while the helper prepares the
 * odd ones ahead in a ring of slots. The counters helperReleased_ and helperFilled_, guarded by
 * mutex_, decide which thread may touch a helper slot. A piece's bytes lie in a slot that is
 * reused, so they must be used before the next call.
 */
#include "results/piece_reader.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "engine/found_file.h"
#include "results/record_reader.h"

namespace torvane {

PieceReader::PieceReader(FileHandle& file, uint64_t size, size_t pieceBytes,
                         PieceExaminer examineHere, PieceExaminer examineThere)
    : file_(file),
      size_(size),
      pieceBytes_(pieceBytes),
      pieceCount_(pieceBytes == 0 ? 0 : (size + pieceBytes - 1) / pieceBytes),
      examineHere_(std::move(examineHere)),
      examineThere_(std::move(examineThere)) {
    Allocate(own_, static_cast<size_t>(std::min<uint64_t>(size, pieceBytes)));
    if (pieceCount_ <= 1)
        return;
    for (Slot& slot : helperSlots_)
        Allocate(slot, pieceBytes_);
    try {
        // Started only after the slots are allocated, since the helper fills them at once.
        helper_ = std::thread(&PieceReader::HelpOut, this);
    } catch (const std::system_error&) {
        // Without a helper every piece is read by Next itself.
    }
}

PieceReader::~PieceReader() {
    if (!helper_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The helper uses this object's slots, so it must have ended before they are destroyed.
    helper_.join();
}

// The offset lists are reserved for a whole piece, so examining never allocates for them.
void PieceReader::Allocate(Slot& slot, size_t bytes) {
    slot.bytes.resize(bytes);
    slot.taken.reserve(bytes / kFoundFileSize);
}

void PieceReader::Fill(Slot& slot, uint64_t index, const PieceExaminer& examine) {
    const uint64_t offset = index * pieceBytes_;
    // The last piece may be short: 2500 bytes in pieces of 1000 leave 500 for index 2.
    slot.length = static_cast<size_t>(std::min<uint64_t>(pieceBytes_, size_ - offset));
    slot.taken.clear();
    const std::span<uint8_t> bytes(slot.bytes.data(), slot.length);
    slot.code = ReadExactAt(file_, offset, bytes);
    if (slot.code != err::kSuccess)
        return;
    try {
        examine(bytes, &slot.taken);
    } catch (const std::bad_alloc&) {
        // An exception leaving the helper's thread function would end the program, so it travels
        // as the slot's code.
        slot.code = err::kNotEnoughMemory;
    }
}

void PieceReader::HelpOut() {
    for (uint64_t index = 1, ordinal = 0; index < pieceCount_; index += 2, ++ordinal) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A slot is filled again only once the piece it held kHelperSlots ordinals earlier has
            // been released.
            changed_.wait(lock, [&] { return stop_ || ordinal < helperReleased_ + kHelperSlots; });
            if (stop_)
                return;
        }
        Slot& slot = helperSlots_[ordinal % kHelperSlots];
        Fill(slot, index, examineThere_);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            helperFilled_ = ordinal + 1;
        }
        changed_.notify_all();
        // The count is published before stopping, so Next wakes and finds the error in the slot.
        if (slot.code != err::kSuccess)
            return;
    }
}

ErrorCode PieceReader::Next(Piece* piece) {
    *piece = {};
    // After an error or the last piece, further calls succeed with an empty piece.
    if (failed_ || handedOut_ == pieceCount_)
        return err::kSuccess;
    const uint64_t index = handedOut_++;
    Slot* slot = &own_;
    if (helper_.joinable()) {
        // For index 4 the ordinal is 2, which releases the helper's pieces 1 and 3 (ordinals 0 and
        // 1).
        const uint64_t ordinal = index / 2;  // among the helper's pieces, for an odd index
        std::unique_lock<std::mutex> lock(mutex_);
        // Every piece before this one is done with.
        helperReleased_ = ordinal;
        changed_.notify_all();
        if (index % 2 == 1) {
            changed_.wait(lock, [&] { return helperFilled_ > ordinal; });
            slot = &helperSlots_[ordinal % kHelperSlots];
        }
    }
    // Runs outside the lock, so the helper can work meanwhile; without a helper, odd pieces come
    // here too.
    if (slot == &own_)
        Fill(own_, index, examineHere_);
    if (slot->code != err::kSuccess) {
        failed_ = true;
        SetLastError(slot->code);
        return slot->code;
    }
    piece->bytes = std::span<const uint8_t>(slot->bytes.data(), slot->length);
    piece->taken = slot->taken;
    return err::kSuccess;
}

}  // namespace torvane
