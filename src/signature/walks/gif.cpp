// GIF: the screen descriptor and its colour table, then extension and image blocks (each a
// chain of sub-blocks ended by an empty one) up to the trailer 3B.
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint64_t kHeaderBytes = 13;  // signature, version, logical screen descriptor

uint64_t ColourTableBytes(uint8_t flags) {
    return (flags & 0x80) != 0 ? 3ULL << ((flags & 0x07) + 1) : 0;
}

// Offset just past the empty sub-block ending the chain at `at`, or nothing.
std::optional<uint64_t> SkipSubBlocks(FileWindow& file, uint64_t at) {
    // Each sub-block moves on by at least its size byte.
    while (at < file.Limit()) {
        const auto size = file.At(at, 1);
        if (size.empty())
            return std::nullopt;
        at += 1 + uint64_t{size[0]};
        if (size[0] == 0)
            return at;
    }
    return std::nullopt;
}

}  // namespace

WalkResult WalkGif(FileWindow& file) {
    const auto header = file.At(0, kHeaderBytes);
    if (header.size() < kHeaderBytes || header[0] != 'G' || header[1] != 'I' || header[2] != 'F')
        return std::nullopt;
    uint64_t at = kHeaderBytes + ColourTableBytes(header[10]);
    bool image = false;
    while (at < file.Limit()) {
        const auto block = file.At(at, 10);
        if (block.empty())
            return std::nullopt;
        std::optional<uint64_t> next;
        if (block[0] == 0x3B)
            return image ? WalkResult(at + 1) : std::nullopt;
        if (block[0] == 0x21 && block.size() >= 2) {
            next = SkipSubBlocks(file, at + 2);
        } else if (block[0] == 0x2C && block.size() == 10) {
            // Descriptor, local colour table, LZW code size, then the data sub-blocks.
            image = true;
            next = SkipSubBlocks(file, at + 10 + ColourTableBytes(block[9]) + 1);
        }
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return std::nullopt;
}

}  // namespace torvane::walks
