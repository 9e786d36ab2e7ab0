// PieceReader: one sequential pass over the start of a file in fixed pieces, shared by two
// threads.
//
// Pieces alternate between the caller's thread and a helper thread. Each thread reads its piece
// with pread and has it examined at once, while the piece is still in that core's cache; the
// caller then gets every piece in file order together with the offsets of the records its
// examiner took. A pass so costs about half of reading and examining. A range of a single piece,
// or a system that will not start the thread, is read and examined on the caller's thread alone.
// The file is only read through the handle, never mapped: a failing read stays an error code.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// Appends to `taken` the offsets, within `piece`, of the records it takes, in ascending order.
using PieceExaminer =
    std::function<void(std::span<const uint8_t> piece, std::vector<uint32_t>* taken)>;

class PieceReader {
  public:
    struct Piece {
        std::span<const uint8_t> bytes;
        std::span<const uint32_t> taken;
    };

    // Reads bytes [0, size) of `file` in pieces of `pieceBytes` (the last one shorter), which
    // must be a multiple of the record size. `examineHere` runs on the caller's thread,
    // `examineThere` on the helper: they must not share state. The handle must not be used by
    // anyone else until the reader is gone. Throws std::bad_alloc when the buffers cannot be had.
    PieceReader(FileHandle& file, uint64_t size, size_t pieceBytes, PieceExaminer examineHere,
                PieceExaminer examineThere);
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece in file order, valid until the next call: 0 with empty bytes after the last
    // one, or the error of the piece's read (also stored as this thread's last error). After an
    // error no further pieces come.
    ErrorCode Next(Piece* piece);

  private:
    // Pieces the helper may hold: one being read while the caller looks at the one before.
    static constexpr size_t kHelperSlots = 2;

    struct Slot {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> taken;
        size_t length = 0;
        ErrorCode code = err::kSuccess;
    };

    void Allocate(Slot& slot, size_t bytes);
    void Fill(Slot& slot, uint64_t index, const PieceExaminer& examine);
    void HelpOut();

    FileHandle& file_;
    uint64_t size_;
    size_t pieceBytes_;
    uint64_t pieceCount_;
    PieceExaminer examineHere_;
    PieceExaminer examineThere_;
    Slot own_;  // the caller's pieces
    std::array<Slot, kHelperSlots> helperSlots_;
    uint64_t handedOut_ = 0;  // pieces given to the caller so far
    bool failed_ = false;

    // The helper takes the odd pieces; these count them. Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t helperFilled_ = 0;    // odd pieces read and examined, including a failed one
    uint64_t helperReleased_ = 0;  // odd pieces the caller is done with
    bool stop_ = false;
    std::thread helper_;
};

}  // namespace torvane
