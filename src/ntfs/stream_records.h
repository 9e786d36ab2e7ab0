// The alternate data streams of a found file as records of their own.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/found_file.h"
#include "ntfs/file_record.h"
#include "ntfs/mft_volume.h"
#include "platform/error.h"
#include "results/relation.h"
#include "results/result_store.h"

namespace torvane {

// Adds to `info` the named streams that the attribute list of the fixed-up base record `record`
// puts in extension records (a file with many streams, or one whose stream is split), each
// with the size its first piece gives. A piece that cannot be read is left out.
void AddListedStreams(MftVolume& volume, std::span<const uint8_t> record, FileRecordInfo* info);

// Appends, for each named stream of `info`, a copy of the file's record `file` named
// "<file>:<stream>" with the stream's size and `contentCheck`'s verdict, related under `parent`
// beside the file. 0 or the first append error.
ErrorCode AppendStreamRecords(ResultStore& store, RelationKey parent, const FoundFile& file,
                              const FileRecordInfo& info,
                              const std::function<uint32_t(const FoundFile&)>& contentCheck);

}  // namespace torvane
