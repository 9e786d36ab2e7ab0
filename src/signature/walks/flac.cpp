// FLAC files: "fLaC", the metadata blocks (stream information first, the last one flagged),
// then audio frames. A frame header carries no length, so each frame is followed byte by byte
// under its CRC-16: the frame ends where the CRC of its bytes and the two after them comes to
// zero and either the next frame's header (its own CRC-8 and the expected frame or sample
// number) follows, or the frame holds the last of the stream's samples. The file ends after the
// last frame found so.
#include <algorithm>
#include <array>

#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr uint64_t kStreamInfoBytes = 34;
constexpr size_t kMaxFrameHeaderBytes = 16;
// Frames are searched no further than this where the stream information gives no maximum.
constexpr uint64_t kMaxFrameBytes = 16 * 1024 * 1024;

template <int kBits, uint32_t kPolynomial>
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    constexpr uint32_t top = 1u << (kBits - 1);
    constexpr uint32_t mask = (1u << kBits) - 1;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << (kBits - 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc & top) != 0 ? (crc << 1) ^ kPolynomial : crc << 1) & mask;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
constexpr auto kCrc8 = MakeCrcTable<8, 0x07>();
constexpr auto kCrc16 = MakeCrcTable<16, 0x8005>();

uint16_t Crc16(uint16_t crc, uint8_t b) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16[((crc >> 8) ^ b) & 0xFF]);
}

struct StreamInfo {
    uint64_t minFrameBytes = 0;
    uint64_t maxFrameBytes = 0;
    uint64_t totalSamples = 0;  // 0: not known
};

struct FrameHeader {
    size_t bytes = 0;
    bool variableBlocks = false;
    uint64_t number = 0;  // of the frame, or of its first sample where blocks vary
    uint32_t blockSize = 0;
};

// The frame header at the start of `data`, or nothing where it does not parse or its CRC-8
// disagrees.
std::optional<FrameHeader> ParseFrameHeader(std::span<const uint8_t> data) {
    if (data.size() < kMaxFrameHeaderBytes || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8)
        return std::nullopt;
    const uint8_t sizeCode = data[2] >> 4;
    const uint8_t rateCode = data[2] & 0x0F;
    if (sizeCode == 0 || rateCode == 15 || (data[3] >> 4) > 10 || ((data[3] >> 1) & 7) == 3 ||
        (data[3] & 1) != 0)
        return std::nullopt;
    FrameHeader header;
    header.variableBlocks = (data[1] & 1) != 0;
    // The number, coded as UTF-8 codes characters, in up to 7 bytes: the lead byte's high
    // ones count the bytes.
    size_t at = 4;
    const uint8_t lead = data[at++];
    size_t more = 0;
    while (more < 8 && (lead & (0x80 >> more)) != 0)
        ++more;
    if (more == 1 || more == 8)
        return std::nullopt;
    more = more == 0 ? 0 : more - 1;
    header.number = lead & (0x7F >> (more == 0 ? 0 : more + 1));
    for (size_t i = 0; i < more; ++i) {
        if ((data[at] & 0xC0) != 0x80)
            return std::nullopt;
        header.number = header.number << 6 | (data[at++] & 0x3F);
    }
    if (sizeCode == 1)
        header.blockSize = 192;
    else if (sizeCode <= 5)
        header.blockSize = 576u << (sizeCode - 2);
    else if (sizeCode == 6)
        header.blockSize = data[at++] + 1u;
    else if (sizeCode == 7)
        header.blockSize = LoadBe16(data, at) + 1u, at += 2;
    else
        header.blockSize = 256u << (sizeCode - 8);
    at += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    uint8_t crc = 0;
    for (size_t i = 0; i < at; ++i)
        crc = kCrc8[crc ^ data[i]];
    if (crc != data[at])
        return std::nullopt;
    header.bytes = at + 1;
    return header;
}

// The metadata blocks from offset 4: the stream information, and the offset of the first frame.
std::optional<StreamInfo> ReadMetadata(FileWindow& file, uint64_t& at) {
    StreamInfo info;
    at = 4;
    // Each block moves on by at least its 4-byte header.
    for (bool last = false, first = true; !last; first = false) {
        const auto head = file.At(at, 4 + kStreamInfoBytes);
        if (head.size() < 4)
            return std::nullopt;
        last = (head[0] & 0x80) != 0;
        const uint8_t type = head[0] & 0x7F;
        const uint64_t length = LoadBe32(head, 0) & 0xFFFFFF;
        if (type == 127 || first != (type == 0))
            return std::nullopt;
        if (first) {
            if (length != kStreamInfoBytes || head.size() < 4 + kStreamInfoBytes)
                return std::nullopt;
            info.minFrameBytes = LoadBe32(head, 8) >> 8;
            info.maxFrameBytes = LoadBe32(head, 11) >> 8;
            info.totalSamples = (uint64_t{head[17]} & 0x0F) << 32 | LoadBe32(head, 18);
        }
        at += 4 + length;
        if (at > file.Limit())
            return std::nullopt;
    }
    return info;
}

}  // namespace

WalkResult WalkFlac(FileWindow& file) {
    if (!HasBytes(file.At(0, 4), 0, "fLaC"sv))
        return std::nullopt;
    uint64_t at = 0;
    const auto info = ReadMetadata(file, at);
    if (!info)
        return std::nullopt;
    auto header = ParseFrameHeader(file.At(at, kMaxFrameHeaderBytes));
    if (!header)
        return std::nullopt;
    const uint64_t maxFrame = info->maxFrameBytes != 0 ? info->maxFrameBytes : kMaxFrameBytes;
    uint64_t frames = 0;
    uint64_t samples = 0;
    uint64_t end = 0;
    // Each frame moves on by at least its header and CRC-16.
    while (header) {
        const bool lastFrame =
            info->totalSamples != 0 && samples + header->blockSize >= info->totalSamples;
        const uint64_t expected = header->variableBlocks ? samples + header->blockSize : frames + 1;
        uint16_t crc = 0;
        uint64_t next = at;
        std::optional<FrameHeader> following;
        // True when `bytes` start the frame that comes after this one.
        const auto startsNext = [&](std::span<const uint8_t> bytes) {
            following = ParseFrameHeader(bytes);
            return following && following->variableBlocks == header->variableBlocks &&
                   following->number == expected;
        };
        bool ended = false;
        // Byte by byte under the CRC, a window at a time.
        while (!ended && next - at < maxFrame) {
            const auto data = file.From(next);
            if (data.empty())
                return end > 0 ? WalkResult(end) : std::nullopt;
            for (size_t i = 0; i < data.size() && !ended && next - at < maxFrame; ++i, ++next) {
                crc = Crc16(crc, data[i]);
                if (crc != 0 || next + 1 - at < header->bytes + 3 ||
                    next + 1 - at < info->minFrameBytes)
                    continue;
                if (lastFrame) {
                    ended = true;
                } else if (i + 1 + kMaxFrameHeaderBytes <= data.size()) {
                    ended = startsNext(data.subspan(i + 1));
                } else {
                    // The next header crosses the window's end: it is read on its own, and
                    // where it is none the scan goes on from a window that holds the next byte.
                    const uint64_t candidate = next + 1;
                    ended = startsNext(file.At(candidate, kMaxFrameHeaderBytes));
                    if (!ended) {
                        ++next;
                        break;
                    }
                }
            }
        }
        if (!ended)
            break;
        end = at = next;
        ++frames;
        samples += header->blockSize;
        if (lastFrame)
            break;
        header = following;
    }
    return end > 0 ? WalkResult(end) : std::nullopt;
}

}  // namespace torvane::walks
