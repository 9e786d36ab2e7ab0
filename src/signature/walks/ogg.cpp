// Ogg files (Vorbis, Opus, Theora, FLAC in Ogg): pages, each "OggS", a header naming its
// logical stream and a segment table giving the bytes of its data, checked by the page's CRC.
// Every logical stream starts with a page marked as its beginning and ends with one marked as
// its end; the file ends with the page that ends the last open stream, or after the last page
// whose CRC holds where a stream was left open.
#include <algorithm>
#include <array>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr size_t kPageHeaderBytes = 27;
constexpr size_t kCrcAt = 22;
constexpr uint8_t kBeginsStream = 0x02;
constexpr uint8_t kEndsStream = 0x04;
// More logical streams open at once than a real file multiplexes.
constexpr size_t kMaxStreams = 32;

// The CRC-32 of Ogg pages: polynomial 04C11DB7, not reflected, starting from 0.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t UpdateCrc(uint32_t crc, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFF];
    return crc;
}

struct Page {
    uint64_t bytes = 0;
    uint8_t flags = 0;
    uint32_t serial = 0;
};

// The page at `at` when its CRC holds, or nothing.
std::optional<Page> ReadPage(FileWindow& file, uint64_t at) {
    const auto header = file.At(at, kPageHeaderBytes + 255);
    if (header.size() < kPageHeaderBytes || !HasBytes(header, 0, "OggS\x00"sv))
        return std::nullopt;
    const size_t segments = header[26];
    const size_t headerBytes = kPageHeaderBytes + segments;
    if (header.size() < headerBytes)
        return std::nullopt;
    Page page{headerBytes, header[5], LoadLe32(header, 14)};
    for (size_t i = 0; i < segments; ++i)
        page.bytes += header[kPageHeaderBytes + i];
    const uint32_t stored = LoadLe32(header, kCrcAt);
    // The CRC runs over the page with its own field read as zeros. The header is copied first:
    // reading the data may move the window it lies in.
    std::array<uint8_t, kPageHeaderBytes + 255> head{};
    std::copy_n(header.begin(), headerBytes, head.begin());
    std::fill_n(head.begin() + kCrcAt, 4, 0);
    uint32_t crc = UpdateCrc(0, std::span<const uint8_t>(head).first(headerBytes));
    for (uint64_t done = headerBytes; done < page.bytes;) {
        const auto data = file.At(at + done, static_cast<size_t>(page.bytes - done));
        if (data.empty())
            return std::nullopt;
        crc = UpdateCrc(crc, data);
        done += data.size();
    }
    return crc == stored ? std::optional<Page>(page) : std::nullopt;
}

}  // namespace

WalkResult WalkOgg(FileWindow& file) {
    std::array<uint32_t, kMaxStreams> open{};
    size_t openCount = 0;
    uint64_t at = 0;
    // Each page moves on by at least its 27-byte header.
    while (at < file.Limit()) {
        const auto page = ReadPage(file, at);
        if (!page)
            break;
        const auto openEnd = open.begin() + static_cast<ptrdiff_t>(openCount);
        const auto stream = std::find(open.begin(), openEnd, page->serial);
        if ((page->flags & kBeginsStream) != 0) {
            if (stream != openEnd || openCount == kMaxStreams)
                break;
            open[openCount++] = page->serial;
        } else if (stream == openEnd) {
            break;  // a page of a stream that never began here
        }
        at += page->bytes;
        if ((page->flags & kEndsStream) != 0) {
            const auto last = open.begin() + static_cast<ptrdiff_t>(openCount);
            const auto ended = std::find(open.begin(), last, page->serial);
            std::copy(ended + 1, last, ended);
            if (--openCount == 0)
                return at;
        }
    }
    return at > 0 ? WalkResult(at) : std::nullopt;
}

}  // namespace torvane::walks
