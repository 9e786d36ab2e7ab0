// Copying an NTFS file out of its volume, for recovery and for preview, and the content check of
// a found file. Both NTFS engines use these; they differ only in how a record's data runs are
// found (the fast engine follows attribute lists, the lost-record engine does not).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/callbacks.h"
#include "engine/found_file.h"
#include "ntfs/mft_volume.h"

namespace torvane {

// The runs of the data attribute of stream `stream` (see FindDataStream) of the record at
// absolute `sector`.
using DataRunFinder = std::function<ErrorCode(uint64_t sector, std::u16string_view stream,
                                              std::vector<MftExtent>* runs)>;

// Copies `file` to `target`, resident or non-resident, and makes the recover callbacks: progress
// between pieces and exactly one final call with the outcome unless cancelled. err::kHandleEof when
// the runs end before the file does.
ErrorCode CopyNtfsFile(MftVolume& volume, const DataRunFinder& findRuns,
                       const EngineCallbacks& callbacks, const FoundFile& file,
                       const std::filesystem::path& target);

// The preview extraction slot: into `buffer` when the file fits, otherwise into a preview file
// under `root` whose path goes to *path.
ErrorCode ExtractNtfsPreview(MftVolume& volume, const DataRunFinder& findRuns,
                             const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                             size_t* byteCount, PercentCallback callback, void* user,
                             const std::filesystem::path& root);

// 1 when the file's first data agrees with its extension or cannot be tested, 0 when it
// disagrees or a resident file is empty.
uint32_t CheckNtfsContent(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file);

}  // namespace torvane
