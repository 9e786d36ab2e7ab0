// What a file record says about the item it describes: its name, parent, times and size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

struct FileRecordInfo {
    bool hasName = false;  // a $FILE_NAME was found
    uint32_t parent = 0;   // low 32 bits of the first $FILE_NAME's parent reference
    // From $STANDARD_INFORMATION, which every write updates; from the first $FILE_NAME (set when
    // the name was given) in a record without a usable one.
    uint64_t creationTime = 0;
    uint64_t writeTime = 0;
    uint64_t accessTime = 0;
    // Real size of the first $FILE_NAME, replaced by the unnamed $DATA's size when the record has
    // that attribute.
    uint64_t size = 0;
    // UTF-8: the first $FILE_NAME's name, replaced by any later one in the Win32 namespace.
    std::string name;
    // The named $DATA attributes of the record (alternate data streams), with their sizes.
    struct Stream {
        std::string name;  // UTF-8
        uint64_t size = 0;
    };
    std::vector<Stream> streams;
};

// A stream is listed as its own file named "<file>:<stream>" (no NTFS file name holds a ":").
// The stream part of such a name, as UTF-16; empty for a name without one.
std::u16string StreamOfListedName(std::string_view name);

// Reads a fixed-up record. False when its header or attribute chain is damaged (an attribute or
// a name that does not fit where it claims to be); *out is then incomplete.
bool ReadFileRecordInfo(std::span<const uint8_t> record, FileRecordInfo* out);

}  // namespace torvane
