// Helpers shared by the imaging tests: reading back files and comparing them with sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::testing {

// The whole file, for small files.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// True when `length` bytes of `a` from `offsetA` equal the whole of file `b` and `b` is exactly
// `length` bytes long; `where` tells the first difference otherwise.
bool FileRegionEquals(const std::filesystem::path& a, uint64_t offsetA,
                      const std::filesystem::path& b, uint64_t length, std::string* where);

}  // namespace torvane::testing
