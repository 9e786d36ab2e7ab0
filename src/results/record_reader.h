// Reading the files of a scan log: whole small files, exact ranges, and records by number.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/found_file.h"
#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// Reads exactly `out.size()` bytes at `offset`, continuing short reads; err::kReadFault when the
// file ends first, or the error of a failed read.
ErrorCode ReadExactAt(FileHandle& file, uint64_t offset, std::span<uint8_t> out);

// Reads a whole file of `size` bytes into `out`. err::kNotEnoughMemory when it does not fit in
// memory.
ErrorCode ReadWholeFile(FileHandle& file, uint64_t size, std::vector<uint8_t>* out);

// Writes `data` at `offset`.
ErrorCode WriteAt(FileHandle& file, uint64_t offset, std::span<const uint8_t> data);

// Reads the records with the given 1-based numbers, in that order, from a main file holding
// `recordsOnDisk` whole records. Numbers close to each other are served by one read, so a folder
// whose records were written together costs a few large reads instead of one per record.
// Stops at the first record that cannot be read (a number outside 1..recordsOnDisk gives
// err::kReadFault): `out` then holds the records before it and the error is returned.
ErrorCode ReadRecordsByNumber(FileHandle& file, uint64_t recordsOnDisk,
                              std::span<const int32_t> numbers, std::vector<FoundFile>* out);

}  // namespace torvane
