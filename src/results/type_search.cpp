#include "results/type_search.h"

#include <bit>
#include <cstring>

#include "engine/file_types.h"
#include "platform/binary.h"

namespace torvane {

namespace {

// Distinct extensions remembered; a log with more is judged afresh beyond this.
constexpr size_t kVerdictCacheLimit = 1 << 16;

// Eight name bytes as a little-endian number; the caller keeps them inside the record.
uint64_t LoadWord(std::span<const uint8_t, kFoundFileSize> record, size_t offset) {
    uint64_t word = 0;
    std::memcpy(&word, record.data() + offset, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of `word` that is zero, and no other bit.
uint64_t ZeroBytes(uint64_t word) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Byte index of the highest marked byte of a ZeroBytes mask (not 0).
size_t LastMarked(uint64_t mask) {
    return static_cast<size_t>(63 - std::countl_zero(mask)) / 8;
}

struct NameShape {
    size_t length = 0;
    size_t lastDot = std::string_view::npos;
};

// The length of a record's name (zero-terminated, at most 259 bytes) and the place of its last
// ".", looked for eight bytes at a time: most names end within their first two words.
NameShape ShapeOfName(std::span<const uint8_t, kFoundFileSize> record) {
    constexpr size_t kLongest = kFoundFileNameSize - 1;
    constexpr size_t kWordBytes = kLongest / 8 * 8;
    constexpr uint64_t kDots = 0x2E2E2E2E2E2E2E2EULL;
    static_assert(found_file_offset::kName + kWordBytes <= kFoundFileSize);
    NameShape shape;
    for (size_t at = 0; at < kWordBytes; at += 8) {
        const uint64_t word = LoadWord(record, found_file_offset::kName + at);
        const uint64_t zeros = ZeroBytes(word);
        uint64_t dots = ZeroBytes(word ^ kDots);
        if (zeros != 0) {
            const size_t end = static_cast<size_t>(std::countr_zero(zeros)) / 8;
            dots &= (uint64_t{1} << (8 * end)) - 1;
            if (dots != 0)
                shape.lastDot = at + LastMarked(dots);
            shape.length = at + end;
            return shape;
        }
        if (dots != 0)
            shape.lastDot = at + LastMarked(dots);
    }
    for (size_t at = kWordBytes; at < kLongest; ++at) {
        const uint8_t byte = record[found_file_offset::kName + at];
        if (byte == 0) {
            shape.length = at;
            return shape;
        }
        if (byte == '.')
            shape.lastDot = at;
    }
    shape.length = kLongest;
    return shape;
}

}  // namespace

TypeSearch::TypeSearch(std::string_view filter, bool otherAllowedBySize)
    : filter_(filter),
      other_(otherAllowedBySize && filter.find(".other") != std::string_view::npos) {}

TypeSearch::Verdict TypeSearch::Judge(std::string_view extension) const {
    Verdict verdict;
    verdict.picture = ExtensionInList(extension, PhotoTypeList);
    verdict.taken = ExtensionInList(extension, filter_) ||
                    (other_ && !ExtensionInList(extension, AllTypeList()));
    return verdict;
}

TypeSearch::Verdict TypeSearch::Lookup(std::string_view extension) {
    Slot* slot = nullptr;
    uint64_t packed = 0;
    if (extension.size() < 8) {
        for (size_t i = 0; i < extension.size(); ++i)
            packed |= static_cast<uint64_t>(static_cast<unsigned char>(extension[i])) << (8 * i);
        packed |= static_cast<uint64_t>(extension.size() + 1) << 56;
        slot = &slots_[(packed * 0x9E3779B97F4A7C15ULL) >> 56];
        if (slot->packed == packed)
            return slot->verdict;
    }
    Verdict verdict;
    if (const auto known = verdicts_.find(extension); known != verdicts_.end()) {
        verdict = known->second;
    } else {
        verdict = Judge(extension);
        if (verdicts_.size() < kVerdictCacheLimit)
            verdicts_.emplace(std::string(extension), verdict);
    }
    if (slot != nullptr && slot->packed == 0)
        *slot = {packed, verdict};
    return verdict;
}

bool TypeSearch::Takes(std::span<const uint8_t, kFoundFileSize> record) {
    if (LoadLe32(record, found_file_offset::kIsFolder) != 0)
        return false;
    const NameShape shape = ShapeOfName(record);
    if (shape.lastDot == std::string_view::npos)
        return other_;

    const auto* name = reinterpret_cast<const char*>(record.data() + found_file_offset::kName);
    const std::string_view extension(name + shape.lastDot + 1, shape.length - shape.lastDot - 1);
    const Verdict verdict = Lookup(extension);
    if (verdict.picture && LoadLe32(record, found_file_offset::kContentOk) == 0)
        return false;
    if (extension.empty())
        return other_;
    return verdict.taken;
}

}  // namespace torvane
