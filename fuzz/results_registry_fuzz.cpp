// A registry file of any length and content loads without crashing, and the registry it gives
// saves and loads back unchanged; the same bytes read as a log folder's companion file either
// give no record or one that encodes back to them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "results/resume_entry.h"
#include "results/source_record.h"

namespace {

// Compares field by field; a field left out here could change in the round trip without stopping
// the run.
bool SameEntry(const torvane::ResumeEntry& a, const torvane::ResumeEntry& b) {
    return a.diskNumber == b.diskNumber && a.reserved == b.reserved &&
           a.partitionStart == b.partitionStart && a.sectorCount == b.sectorCount &&
           a.sweep == b.sweep && a.volumeFreeBytes == b.volumeFreeBytes &&
           a.imageWriteTime == b.imageWriteTime && a.imagePath == b.imagePath &&
           a.logFolder == b.logFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const torvane::RegistryContents loaded =
        torvane::ParseRegistry(std::span<const uint8_t>(data, size));
    std::vector<uint8_t> saved;
    if (torvane::EncodeRegistry(loaded, &saved) != 0)
        std::abort();
    const torvane::RegistryContents again = torvane::ParseRegistry(saved);
    if (again.folderCounter != loaded.folderCounter ||
        again.entries.size() != loaded.entries.size()) {
        std::abort();
    }
    for (size_t i = 0; i < loaded.entries.size(); ++i) {
        if (!SameEntry(again.entries[i], loaded.entries[i]))
            std::abort();
    }
    const std::span<const uint8_t> bytes(data, size);
    if (const auto record = torvane::ParseSourceRecord(bytes)) {
        const std::vector<uint8_t> encoded = torvane::EncodeSourceRecord(*record);
        if (!std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end()))
            std::abort();
    }
    return 0;
}
