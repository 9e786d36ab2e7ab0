/*
 * Builds the index by reading whole records in large blocks and keeping two fields of each. Extend
 * resumes at the number of records already held, so that count is both the index size and the read
 * position. Folder records also enter a map that answers locator lookups without a scan.
 */
#include "results/main_file_index.h"

#include <algorithm>

#include "engine/found_file.h"
#include "platform/binary.h"
#include "results/record_reader.h"

namespace torvane {

namespace {

// Records per sequential read (about 1 MiB).
constexpr uint64_t kRecordsPerRead = 3030;

}  // namespace

ErrorCode MainFileIndex::Extend(FileHandle& file, uint64_t recordsOnDisk) {
    std::vector<uint8_t> block;
    while (IndexedRecords() < recordsOnDisk) {
        const uint64_t first = IndexedRecords();
        const uint64_t records = std::min(kRecordsPerRead, recordsOnDisk - first);
        block.resize(records * kFoundFileSize);
        // The lists grow only after a whole block has been read, so a failure leaves them at the
        // last complete block.
        if (const ErrorCode code = ReadExactAt(file, first * kFoundFileSize, block))
            return code;
        for (uint64_t i = 0; i < records; ++i) {
            const std::span<const uint8_t> record(block.data() + i * kFoundFileSize,
                                                  kFoundFileSize);
            const bool folder = LoadLe32(record, found_file_offset::kIsFolder) != 0;
            const uint32_t locator = LoadLe32(record, found_file_offset::kLocator);
            locators_.push_back(locator);
            folders_.push_back(folder ? 1 : 0);
            // try_emplace keeps an existing entry, so the lowest record number wins when folders
            // share a locator. The + 1 makes numbers 1-based.
            if (folder)
                firstFolder_.try_emplace(locator, static_cast<uint32_t>(first + i + 1));
        }
    }
    return err::kSuccess;
}

void MainFileIndex::Clear() {
    locators_ = {};
    folders_ = {};
    firstFolder_ = {};
}

std::optional<uint32_t> MainFileIndex::FirstFolderWithLocator(uint32_t locator) const {
    const auto found = firstFolder_.find(locator);
    if (found == firstFolder_.end())
        return std::nullopt;
    return found->second;
}

}  // namespace torvane
