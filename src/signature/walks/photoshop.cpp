// Photoshop documents (PSD, and PSB with its wider lengths): the 26-byte header, the colour
// mode data, image resources and layer and mask sections (each led by its length), then the
// merged image: raw (channels x rows x row bytes) or PackBits (a table of each row's packed
// byte count, then those bytes). The merged image of other compressions has no length to read.
#include <algorithm>

#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint64_t kHeaderBytes = 26;
constexpr uint16_t kMaxChannels = 56;
constexpr uint32_t kMaxSide = 300000;

// The sum of `count` packed row lengths of `width` bytes each (2 or 4) from `at`, or nothing.
std::optional<uint64_t> PackedBytes(FileWindow& file, uint64_t at, uint64_t count, size_t width) {
    uint64_t total = 0;
    // Reads the table a view at a time.
    for (uint64_t done = 0; done < count;) {
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(count - done, FileWindow::kMaxView / width) * width);
        const auto view = file.At(at + done * width, want);
        if (view.size() != want)
            return std::nullopt;
        for (size_t i = 0; i < want; i += width)
            total += width == 2 ? LoadBe16(view, i) : LoadBe32(view, i);
        done += want / width;
    }
    return total;
}

}  // namespace

WalkResult WalkPhotoshop(FileWindow& file) {
    const auto header = file.At(0, kHeaderBytes);
    if (header.size() < kHeaderBytes || !HasBytes(header, 0, "8BPS"))
        return std::nullopt;
    const uint16_t version = LoadBe16(header, 4);
    const uint16_t channels = LoadBe16(header, 12);
    const uint32_t rows = LoadBe32(header, 14);
    const uint32_t columns = LoadBe32(header, 18);
    const uint16_t depth = LoadBe16(header, 22);
    if ((version != 1 && version != 2) || channels == 0 || channels > kMaxChannels || rows == 0 ||
        columns == 0 || rows > kMaxSide || columns > kMaxSide ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return std::nullopt;
    const bool large = version == 2;

    uint64_t at = kHeaderBytes;
    // Colour mode data and image resources have 32-bit lengths; layer and mask information a
    // 64-bit one in PSB.
    for (const size_t width : {size_t{4}, size_t{4}, large ? size_t{8} : size_t{4}}) {
        const auto length = file.At(at, width);
        if (length.size() != width)
            return std::nullopt;
        const uint64_t size = width == 4 ? LoadBe32(length, 0) : LoadBe64(length, 0);
        if (size > file.Limit() - at - width)
            return std::nullopt;
        at += width + size;
    }
    const auto compression = file.At(at, 2);
    if (compression.size() != 2)
        return std::nullopt;
    at += 2;
    const uint64_t rowBytes = (uint64_t{columns} * depth + 7) / 8;
    const uint64_t channelRows = uint64_t{channels} * rows;
    uint64_t image = 0;
    switch (LoadBe16(compression, 0)) {
        case 0: image = channelRows * rowBytes; break;
        case 1: {
            const size_t width = large ? 4 : 2;
            const auto packed = PackedBytes(file, at, channelRows, width);
            if (!packed)
                return std::nullopt;
            image = channelRows * width + *packed;
            break;
        }
        default: return std::nullopt;
    }
    if (image > file.Limit() - at)
        return std::nullopt;
    const uint64_t end = at + image;
    return file.Has(end - 1, 1) ? WalkResult(end) : std::nullopt;
}

}  // namespace torvane::walks
