#include "deep/merged_results.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace torvane {

namespace {

struct RecordIdentity {
    uint32_t engineKind;
    uint32_t isFolder;
    uint64_t entrySector;
    uint32_t locator;
    uint64_t size;
    uint64_t writeTime;
    std::string_view name;

    bool operator==(const RecordIdentity&) const = default;
};

struct RecordIdentityHash {
    size_t operator()(const RecordIdentity& r) const {
        size_t h = std::hash<std::string_view>()(r.name);
        for (const uint64_t part : {uint64_t{r.engineKind} << 32 | r.isFolder, r.entrySector,
                                    uint64_t{r.locator}, r.size, r.writeTime})
            h = h * 1099511628211ULL ^ std::hash<uint64_t>()(part);
        return h;
    }
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return fold(x) == fold(y);
    });
}

}  // namespace

void DropRepeatedRecords(std::vector<FoundFile>* records) {
    std::unordered_set<RecordIdentity, RecordIdentityHash> seen;
    seen.reserve(records->size());
    // The names in `seen` point into the records: every record is judged before any moves.
    std::vector<bool> keep(records->size());
    for (size_t i = 0; i < records->size(); ++i) {
        const FoundFile& r = (*records)[i];
        keep[i] = seen.insert({r.engineKind, r.isFolder, r.entrySector, r.locator, r.size,
                               r.writeTime, r.Name()})
                      .second;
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

std::string_view NameExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

void FileStartIndex::Add(uint64_t sector, std::string_view extension) {
    starts_[sector].emplace_back(extension);
}

bool FileStartIndex::Covers(uint64_t sector, std::string_view carvedExtension) const {
    const auto found = starts_.find(sector);
    if (found == starts_.end())
        return false;
    for (const std::string& extension : found->second) {
        if (SameIgnoringCase(extension, carvedExtension) ||
            (SameIgnoringCase(extension, "thm") && SameIgnoringCase(carvedExtension, "jpg")))
            return true;
    }
    return false;
}

}  // namespace torvane
