#include "results/type_search.h"

#include <cstring>

#include "platform/binary.h"
#include "platform/text.h"
#include "results/file_types.h"

namespace torvane {

namespace {

// Distinct extensions remembered; a log with more is judged afresh beyond this.
constexpr size_t kVerdictCacheLimit = 1 << 16;

}  // namespace

TypeSearch::TypeSearch(std::string_view filter, bool otherAllowedBySize)
    : filter_(filter),
      other_(otherAllowedBySize && filter.find(".other") != std::string_view::npos) {}

TypeSearch::Verdict TypeSearch::Judge(std::string_view extension) const {
    Verdict verdict;
    verdict.picture = ExtensionInList(extension, PhotoTypeList);
    const std::string dotted = "." + ToLowerAscii(extension);
    verdict.taken = filter_.find(dotted) != std::string::npos ||
                    (other_ && AllTypeList().find(dotted) == std::string_view::npos);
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
    const auto* nameBytes = reinterpret_cast<const char*>(record.data() + found_file_offset::kName);
    const std::string_view name(nameBytes, ::strnlen(nameBytes, kFoundFileNameSize - 1));
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(name, &hasDot);
    if (!hasDot)
        return other_;

    const Verdict verdict = Lookup(extension);
    if (verdict.picture && LoadLe32(record, found_file_offset::kContentOk) == 0)
        return false;
    if (extension.empty())
        return other_;
    return verdict.taken;
}

}  // namespace torvane
