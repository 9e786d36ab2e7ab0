// Directory-info entries: the names of the folders a scan log relates (the "_DirInfo" file).
//
// The file is a run of 268-byte entries with nothing between them: folder identifier (u32, the
// folder record's `locator`), the folder's record number (u32) and its name (260 bytes,
// zero-terminated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvane {

inline constexpr size_t kDirectoryInfoSize = 268;
inline constexpr size_t kDirectoryInfoNameSize = 260;

struct DirectoryInfo {
    uint32_t folderId = 0;      // the folder record's locator
    uint32_t recordNumber = 0;  // the folder record's 1-based number
    std::string name;           // at most 259 bytes
};

// Appends every whole entry of `bytes` to `out`; a trailing partial entry is ignored.
void ParseDirectoryInfo(std::span<const uint8_t> bytes, std::vector<DirectoryInfo>* out);

// Writes one entry; the name is cut at a character boundary to fit and the rest zero-filled.
void EncodeDirectoryInfo(const DirectoryInfo& entry, std::span<uint8_t, kDirectoryInfoSize> out);

}  // namespace torvane
