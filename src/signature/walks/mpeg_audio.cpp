// MPEG audio (MP3, MP2): an optional ID3v2 tag (its size field, plus a footer when flagged),
// then frame headers whose lengths chain, each with the version, layer and sample rate of the
// first; after the last frame an optional APEv2 tag and an optional ID3v1 tag of 128 bytes.
#include <array>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint64_t kTagBytes = 128;
constexpr uint64_t kApeFooterBytes = 32;
// Encoders pad after the ID3v2 tag with zeros; more than this is no MP3 any more.
constexpr uint64_t kMaxPadding = 64 * 1024;
constexpr int kMinFrames = 2;

struct Frame {
    uint32_t key = 0;  // version, layer and sample-rate bits, equal in every frame of a stream
    uint64_t bytes = 0;
};

// Bit rates in kbit/s by [table][index]: MPEG-1 layers I, II, III, MPEG-2/2.5 layer I, II/III.
constexpr std::array<std::array<uint16_t, 15>, 5> kBitRates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<std::array<uint32_t, 3>, 3> kSampleRates = {{
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
}};

std::optional<Frame> ParseFrame(std::span<const uint8_t> head) {
    if (head.size() < 4 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned version = (head[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const unsigned layer = (head[1] >> 1) & 3;    // 1: III, 2: II, 3: I, 0: reserved
    const unsigned rateIndex = head[2] >> 4;
    const unsigned sampleIndex = (head[2] >> 2) & 3;
    const unsigned padding = (head[2] >> 1) & 1;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3 ||
        (head[3] & 3) == 2)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    const size_t table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const uint64_t bitRate = uint64_t{kBitRates[table][rateIndex]} * 1000;
    const uint64_t sampleRate = kSampleRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][sampleIndex];
    uint64_t bytes = 0;
    if (layer == 3)
        bytes = (12 * bitRate / sampleRate + padding) * 4;
    else if (layer == 1 && !mpeg1)
        bytes = 72 * bitRate / sampleRate + padding;
    else
        bytes = 144 * bitRate / sampleRate + padding;
    return Frame{(uint32_t{head[1]} & 0x1E) << 8 | (head[2] & 0x0C), bytes};
}

// The end of the frames chained from `at`, or nothing when fewer than kMinFrames chain.
std::optional<uint64_t> ChainFrames(FileWindow& file, uint64_t at) {
    const auto first = ParseFrame(file.At(at, 4));
    if (!first)
        return std::nullopt;
    int frames = 0;
    // Every frame moves on by at least its four header bytes.
    while (true) {
        const auto frame = ParseFrame(file.At(at, 4));
        if (!frame || frame->key != first->key || !file.Has(at + frame->bytes - 1, 1))
            break;
        at += frame->bytes;
        ++frames;
    }
    if (frames < kMinFrames)
        return std::nullopt;
    return at;
}

// The end of the tags that may follow the last frame.
uint64_t SkipTrailingTags(FileWindow& file, uint64_t at) {
    const auto ape = file.At(at, kApeFooterBytes);
    // An APEv2 tag that starts with its header (flag bit 29) gives its size there.
    if (HasBytes(ape, 0, "APETAGEX") && ape.size() == kApeFooterBytes &&
        (LoadLe32(ape, 20) & (1U << 29)) != 0) {
        const uint64_t end = at + kApeFooterBytes + LoadLe32(ape, 12);
        if (HasBytes(file.At(end - kApeFooterBytes, 8), 0, "APETAGEX") && file.Has(end - 1, 1))
            at = end;
    }
    if (HasBytes(file.At(at, 3), 0, "TAG") && file.Has(at + kTagBytes - 1, 1))
        at += kTagBytes;
    return at;
}

}  // namespace

WalkResult WalkId3Audio(FileWindow& file) {
    const auto tag = file.At(0, 10);
    if (!HasBytes(tag, 0, "ID3") || tag.size() < 10)
        return std::nullopt;
    uint64_t size = 0;
    for (size_t i = 6; i < 10; ++i) {
        if (tag[i] >= 0x80)
            return std::nullopt;
        size = size << 7 | tag[i];
    }
    uint64_t at = 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    const uint64_t paddingEnd = at + kMaxPadding;
    for (auto byte = file.At(at, 1); !byte.empty() && byte[0] == 0 && at < paddingEnd;
         byte = file.At(at, 1))
        ++at;
    const auto end = ChainFrames(file, at);
    return end ? WalkResult(SkipTrailingTags(file, *end)) : std::nullopt;
}

WalkResult WalkMpegAudio(FileWindow& file) {
    const auto end = ChainFrames(file, 0);
    return end ? WalkResult(SkipTrailingTags(file, *end)) : std::nullopt;
}

}  // namespace torvane::walks
