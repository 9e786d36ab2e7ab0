// Streams of a compound file (the OLE2 container of legacy Word, Excel and PowerPoint files)
// held in memory.
//
// Every number taken from the file is bounded here once: sector numbers against the bytes
// present, chains against the sector count (a chain that loops or runs off the file ends there),
// and stream sizes against the caller's cap.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace torvane::preview {

class CompoundFileReader {
  public:
    // Reads the header, the allocation tables and the directory. 87 when `file` is no compound
    // file or they are damaged.
    ErrorCode Open(std::span<const uint8_t> file);
    // The stream named `name` (compared case-insensitively for ASCII), at most `cap` bytes of it:
    // 0 with *data filled (as far as its chain reaches), 2 when there is no such stream.
    ErrorCode ReadStream(std::u16string_view name, size_t cap, std::vector<uint8_t>* data) const;

  private:
    struct DirectoryEntry {
        std::u16string name;
        uint8_t type = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    std::span<const uint8_t> Sector(uint32_t number) const;
    // Follows a chain of the big or the mini allocation table, appending up to `cap` bytes.
    void ReadChain(uint32_t start, uint64_t size, size_t cap, bool mini,
                   std::vector<uint8_t>* data) const;

    std::span<const uint8_t> file_;
    uint32_t sectorBytes_ = 512;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> miniStream_;
    std::vector<DirectoryEntry> entries_;
};

}  // namespace torvane::preview
