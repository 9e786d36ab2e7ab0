#include "deep/merged_results.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "signature/text_run.h"

namespace torvane {

namespace {

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// An extension folded to lower case, as a number: up to seven bytes packed exactly, with the
// length in the top byte; a longer one as a hash with the top byte 0xFF, which no packed
// extension has.
uint64_t ExtensionKey(std::string_view extension) {
    std::string folded(extension);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    if (folded.size() <= 7) {
        uint64_t key = uint64_t{folded.size()} << 56;
        for (size_t i = 0; i < folded.size(); ++i)
            key |= uint64_t{static_cast<unsigned char>(folded[i])} << (8 * i);
        return key;
    }
    return std::hash<std::string>()(folded) | (uint64_t{0xFF} << 56);
}

// Hashes by FindHash; equal by SameFind.
struct ByFind {
    size_t operator()(const FoundFile* r) const { return FindHash(*r); }
    bool operator()(const FoundFile* a, const FoundFile* b) const { return SameFind(*a, *b); }
};

// True when `recordNumber` comes right after *lastOfRun, which it then becomes.
bool FollowsInItsLog(uint32_t recordNumber, uint32_t* lastOfRun) {
    if (recordNumber != *lastOfRun + 1)
        return false;
    *lastOfRun = recordNumber;
    return true;
}

}  // namespace

bool SameFind(const FoundFile& a, const FoundFile& b) {
    return a.engineKind == b.engineKind && a.isFolder == b.isFolder &&
           a.entrySector == b.entrySector && a.locator == b.locator && a.size == b.size &&
           a.writeTime == b.writeTime && a.Name() == b.Name();
}

uint64_t FindHash(const FoundFile& r) {
    uint64_t h = std::hash<std::string_view>()(r.Name());
    for (const uint64_t part : {uint64_t{r.engineKind} << 32 | r.isFolder, r.entrySector,
                                uint64_t{r.locator}, r.size, r.writeTime})
        h = h * 1099511628211ULL ^ std::hash<uint64_t>()(part);
    return h;
}

void DropRepeatedRecords(std::vector<FoundFile>* records) {
    // Judged in log order, so that the entries of a run of equal records are told apart. The map
    // points into the records: every record is judged before any moves.
    std::vector<size_t> order(records->size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (*records)[a].recordNumber < (*records)[b].recordNumber;
    });
    std::unordered_map<const FoundFile*, uint32_t, ByFind, ByFind> lastOfFind;
    lastOfFind.reserve(records->size());
    std::vector<bool> keep(records->size());
    for (const size_t i : order) {
        const FoundFile& record = (*records)[i];
        const auto [found, first] = lastOfFind.emplace(&record, record.recordNumber);
        keep[i] = first || FollowsInItsLog(record.recordNumber, &found->second);
    }
    size_t kept = 0;
    for (size_t i = 0; i < records->size(); ++i) {
        if (keep[i]) {
            if (kept != i)
                (*records)[kept] = (*records)[i];
            ++kept;
        }
    }
    records->resize(kept);
}

ErrorCode FlagRepeatedFinds(const FoundRefBuilder& builder, std::span<const uint64_t> hashes,
                            const FoundRecordReader& read, std::vector<bool>* repeated) {
    // References read back at a time from one run of equal hashes.
    constexpr size_t kPerRead = 4096;
    repeated->assign(hashes.size(), false);
    std::vector<uint32_t> order(hashes.size());
    std::iota(order.begin(), order.end(), 0U);
    // Within a run of equal hashes, in log order: the entries of a run of equal records are told
    // apart by their places.
    const auto place = [&](uint32_t i) {
        const FoundRef ref = builder.RefAt(i);
        return std::pair(ref.part, ref.recordNumber);
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : place(a) < place(b);
    });
    std::vector<FoundRef> refs;
    std::vector<FoundFile> records;
    // The different finds of one run met so far, each with the log place of the last record of
    // its run of entries.
    std::vector<std::pair<FoundFile, std::pair<uint8_t, uint32_t>>> firsts;
    for (size_t start = 0; start < order.size();) {
        size_t end = start + 1;
        while (end < order.size() && hashes[order[end]] == hashes[order[start]])
            ++end;
        firsts.clear();
        for (size_t from = start; end - start > 1 && from < end; from += kPerRead) {
            const size_t to = std::min(end, from + kPerRead);
            refs.clear();
            for (size_t k = from; k < to; ++k)
                refs.push_back(builder.RefAt(order[k]));
            if (const ErrorCode code = read(refs, &records))
                return code;
            for (size_t k = from; k < to; ++k) {
                const FoundFile& record = records[k - from];
                const auto [part, number] = place(order[k]);
                const auto same = std::find_if(firsts.begin(), firsts.end(), [&](const auto& f) {
                    return SameFind(f.first, record);
                });
                if (same == firsts.end())
                    firsts.push_back({record, {part, number}});
                else if (same->second.first != part ||
                         !FollowsInItsLog(number, &same->second.second))
                    (*repeated)[order[k]] = true;
            }
        }
        start = end;
    }
    return err::kSuccess;
}

void SameFileIndex::Add(uint64_t firstSector, uint64_t size, uint32_t index) {
    starts_.push_back({firstSector, size, index});
}

std::vector<std::vector<uint32_t>> SameFileIndex::Groups() {
    std::sort(starts_.begin(), starts_.end(), [](const Start& a, const Start& b) {
        return a.sector != b.sector ? a.sector < b.sector
                                    : (a.size != b.size ? a.size < b.size : a.index < b.index);
    });
    std::vector<std::vector<uint32_t>> groups;
    for (size_t start = 0; start < starts_.size();) {
        size_t end = start + 1;
        while (end < starts_.size() && starts_[end].sector == starts_[start].sector &&
               starts_[end].size == starts_[start].size)
            ++end;
        if (end - start > 1) {
            groups.emplace_back();
            for (size_t k = start; k < end; ++k)
                groups.back().push_back(starts_[k].index);
        }
        start = end;
    }
    starts_ = {};
    return groups;
}

size_t PreferredCopy(std::span<const FoundFile> records, std::span<const std::string> folderPaths) {
    const auto depth = [](const std::string& path) {
        return std::count_if(path.begin(), path.end(),
                             [](char c) { return c == '/' || c == '\\'; });
    };
    const auto realName = [](const FoundFile& record) { return record.Name().rfind('!', 0) != 0; };
    size_t best = 0;
    for (size_t i = 1; i < records.size() && i < folderPaths.size(); ++i) {
        const auto d = depth(folderPaths[i]);
        const auto bestDepth = depth(folderPaths[best]);
        if (d > bestDepth || (d == bestDepth && realName(records[i]) && !realName(records[best])))
            best = i;
    }
    return best;
}

std::string_view NameExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

void FileStartIndex::Add(uint64_t sector, std::string_view extension) {
    starts_.push_back({sector, ExtensionKey(extension)});
    sorted_ = false;
}

bool FileStartIndex::Covers(uint64_t sector, std::string_view carvedExtension) {
    if (!sorted_) {
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
        sorted_ = true;
    }
    const auto holds = [&](uint64_t extension) {
        return std::binary_search(starts_.begin(), starts_.end(), Start{sector, extension});
    };
    if (IsTextExtension(carvedExtension)) {
        const auto at = std::lower_bound(starts_.begin(), starts_.end(), Start{sector, 0});
        return at != starts_.end() && at->sector == sector;
    }
    const uint64_t carved = ExtensionKey(carvedExtension);
    return holds(carved) || (carved == ExtensionKey("jpg") && holds(ExtensionKey("thm")));
}

}  // namespace torvane
