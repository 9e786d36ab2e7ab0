// Matroska and WebM files: the EBML header element, then the Segment element, which holds the
// rest. A Segment of known size ends the file; one written live has the unknown size, and then
// its children are walked (clusters of unknown size through their own children) up to the
// first element that cannot belong there.
#include <algorithm>
#include <array>

#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint64_t kMaxHeaderBytes = 4096;
constexpr uint64_t kUnknownSize = UINT64_MAX;

// Children of a Segment: seek head, info, tracks, cluster, cues, attachments, chapters, tags,
// void and CRC-32.
constexpr std::array<uint32_t, 10> kSegmentChildren = {
    0x114D9B74, 0x1549A966, 0x1654AE6B, kCluster, 0x1C53BB6B,
    0x1941A469, 0x1043A770, 0x1254C367, 0xEC,     0xBF};
// Children of a Cluster: timestamp, silent tracks, position, previous size, simple block,
// block group, encrypted block, void and CRC-32.
constexpr std::array<uint32_t, 9> kClusterChildren = {0xE7, 0x5854, 0xA7, 0xAB, 0xA3,
                                                      0xA0, 0xAF,   0xEC, 0xBF};

struct Element {
    uint32_t id = 0;
    uint64_t dataAt = 0;
    uint64_t size = 0;  // kUnknownSize when the size field is all ones
};

// Length of the variable-size integer whose first byte is `lead` (1 to `max`), or 0.
size_t VintLength(uint8_t lead, size_t max) {
    for (size_t length = 1; length <= max; ++length) {
        if ((lead & (0x80 >> (length - 1))) != 0)
            return length;
    }
    return 0;
}

// The element header at `at`, or nothing where it does not parse or its data would pass the
// limit.
std::optional<Element> ReadElement(FileWindow& file, uint64_t at) {
    const auto head = file.At(at, 12);
    if (head.empty())
        return std::nullopt;
    const size_t idLength = VintLength(head[0], 4);
    if (idLength == 0 || head.size() < idLength + 1)
        return std::nullopt;
    Element element;
    for (size_t i = 0; i < idLength; ++i)
        element.id = element.id << 8 | head[i];
    const size_t sizeLength = VintLength(head[idLength], 8);
    if (sizeLength == 0 || head.size() < idLength + sizeLength)
        return std::nullopt;
    uint64_t size = head[idLength] & (0xFFu >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (size_t i = 1; i < sizeLength; ++i) {
        size = size << 8 | head[idLength + i];
        allOnes = allOnes && head[idLength + i] == 0xFF;
    }
    element.dataAt = at + idLength + sizeLength;
    element.size = allOnes ? kUnknownSize : size;
    if (!allOnes && (element.dataAt > file.Limit() || size > file.Limit() - element.dataAt))
        return std::nullopt;
    return element;
}

template <size_t N>
bool IsOneOf(uint32_t id, const std::array<uint32_t, N>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The end of a Segment of unknown size whose data starts at `at`.
uint64_t WalkLiveSegment(FileWindow& file, uint64_t at) {
    bool inCluster = false;
    // Each element moves on by at least its two header bytes.
    while (at < file.Limit()) {
        const auto element = ReadElement(file, at);
        if (!element)
            break;
        if (inCluster && IsOneOf(element->id, kClusterChildren) && element->size != kUnknownSize) {
            at = element->dataAt + element->size;
            continue;
        }
        if (!IsOneOf(element->id, kSegmentChildren))
            break;
        inCluster = element->id == kCluster && element->size == kUnknownSize;
        if (element->size == kUnknownSize && !inCluster)
            break;
        at = inCluster ? element->dataAt : element->dataAt + element->size;
    }
    return at;
}

}  // namespace

WalkResult WalkMatroska(FileWindow& file) {
    const auto header = ReadElement(file, 0);
    if (!header || header->id != kEbmlHeader || header->size > kMaxHeaderBytes)
        return std::nullopt;
    const auto segment = ReadElement(file, header->dataAt + header->size);
    if (!segment || segment->id != kSegment)
        return std::nullopt;
    const uint64_t end = segment->size == kUnknownSize ? WalkLiveSegment(file, segment->dataAt)
                                                       : segment->dataAt + segment->size;
    if (end <= segment->dataAt || !file.Has(end - 1, 1))
        return std::nullopt;
    return end;
}

}  // namespace torvane::walks
