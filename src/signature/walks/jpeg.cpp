// JPEG: marker segments from the start-of-image marker, each scan's entropy-coded data (where
// FF 00 is a stuffed byte and FF D0..D7 a restart marker) up to the next marker, until the
// end-of-image marker. A thumbnail inside an APP1 segment is passed over with its segment.
#include <cstring>

#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;

bool IsRestart(uint8_t marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Offset of the marker that ends the entropy-coded data starting at `at` (the FF of it), or
// nothing when the data runs to the limit or a read fails.
std::optional<uint64_t> EndOfEntropyData(FileWindow& file, uint64_t at) {
    while (at < file.Limit()) {
        const auto data = file.From(at);
        if (data.empty())
            return std::nullopt;
        const void* hit = std::memchr(data.data(), 0xFF, data.size());
        if (hit == nullptr) {
            at += data.size();
            continue;
        }
        at += static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data.data());
        const auto pair = file.At(at, 2);
        if (pair.size() < 2)
            return std::nullopt;
        if (pair[1] == 0x00 || pair[1] == 0xFF || IsRestart(pair[1])) {
            // A stuffed byte or a restart marker is part of the data; FF FF is fill before a
            // marker, looked at again from its second byte.
            at += pair[1] == 0xFF ? 1 : 2;
            continue;
        }
        return at;
    }
    return std::nullopt;
}

}  // namespace

WalkResult WalkJpeg(FileWindow& file) {
    const auto start = file.At(0, 2);
    if (start.size() < 2 || start[0] != 0xFF || start[1] != 0xD8)
        return std::nullopt;
    uint64_t at = 2;
    bool scanned = false;
    // Every turn moves past at least two bytes, and `at` never passes the limit.
    while (at < file.Limit()) {
        const auto head = file.At(at, 4);
        if (head.size() < 2 || head[0] != 0xFF)
            return std::nullopt;
        const uint8_t marker = head[1];
        if (marker == 0xFF) {  // fill byte before a marker
            at += 1;
            continue;
        }
        if (marker == kEndOfImage)
            return scanned ? WalkResult(at + 2) : std::nullopt;
        if (marker == 0x00 || marker == 0xD8 || IsRestart(marker) || marker == 0x01) {
            // No segment stands here: a second start of image is another picture.
            if (marker != 0x01)
                return std::nullopt;
            at += 2;
            continue;
        }
        if (head.size() < 4)
            return std::nullopt;
        const uint16_t length = LoadBe16(head, 2);
        if (length < 2)
            return std::nullopt;
        at += 2 + uint64_t{length};
        if (marker == kStartOfScan) {
            const auto end = EndOfEntropyData(file, at);
            if (!end)
                return std::nullopt;
            scanned = true;
            at = *end;
        }
    }
    return std::nullopt;
}

}  // namespace torvane::walks
