// FLV video: the header (its length in its last field), then tags, each an audio, video or
// script-data tag of stream 0 followed by the tag's own size. The file ends after the last tag
// whose type, stream and trailing size agree.
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint64_t kTagHeaderBytes = 11;
constexpr uint64_t kTagSizeBytes = 4;

uint32_t LoadBe24(std::span<const uint8_t> data, size_t offset) {
    return uint32_t{LoadBe16(data, offset)} << 8 |
           (offset + 2 < data.size() ? data[offset + 2] : 0);
}

bool IsTagType(uint8_t type) {
    const uint8_t kind = type & 0x1F;  // bit 5 marks an encrypted tag
    return (type & 0xC0) == 0 && (kind == 8 || kind == 9 || kind == 18);
}

}  // namespace

WalkResult WalkFlv(FileWindow& file) {
    const auto header = file.At(0, 9);
    if (header.size() < 9 || !HasBytes(header, 0, "FLV\x01"))
        return std::nullopt;
    uint64_t at = LoadBe32(header, 5);
    if (at < 9 || !file.Has(at, kTagSizeBytes))
        return std::nullopt;
    at += kTagSizeBytes;  // the size of the tag before the first, 0
    uint64_t end = 0;
    // Each tag moves on by at least its header and trailing size.
    while (at < file.Limit()) {
        const auto tag = file.At(at, kTagHeaderBytes);
        if (tag.size() < kTagHeaderBytes || !IsTagType(tag[0]) || LoadBe24(tag, 8) != 0)
            break;
        const uint64_t dataBytes = LoadBe24(tag, 1);
        const uint64_t sizeAt = at + kTagHeaderBytes + dataBytes;
        const auto size = file.At(sizeAt, kTagSizeBytes);
        if (size.size() < kTagSizeBytes || LoadBe32(size, 0) != kTagHeaderBytes + dataBytes)
            break;
        at = end = sizeAt + kTagSizeBytes;
    }
    return end > 0 ? WalkResult(end) : std::nullopt;
}

}  // namespace torvane::walks
