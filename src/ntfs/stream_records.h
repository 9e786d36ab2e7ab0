// The alternate data streams of a found file as records of their own.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/found_file.h"
#include "ntfs/file_record.h"
#include "platform/error.h"
#include "results/relation.h"
#include "results/result_store.h"

namespace torvane {

// Appends, for each named stream of `info`, a copy of the file's record `file` named
// "<file>:<stream>" with the stream's size and `contentCheck`'s verdict, related under `parent`
// beside the file. 0 or the first append error.
ErrorCode AppendStreamRecords(ResultStore& store, RelationKey parent, const FoundFile& file,
                              const FileRecordInfo& info,
                              const std::function<uint32_t(const FoundFile&)>& contentCheck);

}  // namespace torvane
