// BMP: the file size of the file header, taken when the info header agrees with it: the pixel
// data starts after the headers and, for uncompressed pictures, fits between there and the end.
#include "platform/binary.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;

bool IsBitCount(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

WalkResult WalkBmp(FileWindow& file) {
    const auto head = file.At(0, 54);
    if (head.size() < 54 || head[0] != 'B')
        return std::nullopt;
    const uint32_t size = LoadLe32(head, 2);
    const uint32_t pixels = LoadLe32(head, 10);
    const uint32_t infoBytes = LoadLe32(head, 14);
    const auto width = static_cast<int32_t>(LoadLe32(head, 18));
    const auto height = static_cast<int32_t>(LoadLe32(head, 22));
    const uint16_t bits = LoadLe16(head, 28);
    const uint32_t compression = LoadLe32(head, 30);
    if (infoBytes < 40 || pixels < kFileHeaderBytes + infoBytes || pixels > size || width <= 0 ||
        height == 0 || height == INT32_MIN || !IsBitCount(bits) || size > file.Limit())
        return std::nullopt;
    if (compression == kUncompressed || compression == kBitFields) {
        const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
        const uint64_t rows = height < 0 ? uint64_t{static_cast<uint32_t>(-height)}
                                         : uint64_t{static_cast<uint32_t>(height)};
        if (rowBytes * rows > size - pixels)
            return std::nullopt;
    }
    return file.Has(size - 1, 1) ? WalkResult(size) : std::nullopt;
}

}  // namespace torvane::walks
