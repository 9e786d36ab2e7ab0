// RIFF files (WAVE, AVI): the top-level chunks after the form type, each an ASCII identifier,
// a 32-bit size and its data padded to an even length, must end exactly where the RIFF size
// field says the file ends.
#include "platform/binary.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

bool IsIdentifier(std::span<const uint8_t> id) {
    for (const uint8_t c : id) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

WalkResult WalkRiff(FileWindow& file) {
    const auto head = file.At(0, 12);
    if (head.size() < 12 || head[0] != 'R' || head[1] != 'I' || head[2] != 'F' || head[3] != 'F')
        return std::nullopt;
    const uint64_t end = uint64_t{LoadLe32(head, 4)} + 8;
    if (end > file.Limit())
        return std::nullopt;
    uint64_t at = 12;
    // Each chunk moves on by at least its 8-byte header.
    while (at + 8 <= end) {
        const auto chunk = file.At(at, 8);
        if (chunk.size() < 8 || !IsIdentifier(chunk.first(4)))
            return std::nullopt;
        const uint64_t size = LoadLe32(chunk, 4);
        at += 8 + size + (size & 1);
    }
    // The last chunk's pad byte may lie outside the size the header counts.
    if ((at != end && at != end + 1) || !file.Has(end - 1, 1))
        return std::nullopt;
    return end;
}

}  // namespace torvane::walks
