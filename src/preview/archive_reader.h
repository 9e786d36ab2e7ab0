// Reads archives and packages (zip-based office documents, zip, 7z, rar, tar and compressed
// files) through libarchive, from a file or from memory.
//
// Every read of the input checks the deadline, so no archive, however crafted, holds a
// conversion past its time limit, and an entry is only ever inflated up to a caller's byte cap:
// a member that would inflate to gigabytes costs at most the cap.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "preview/deadline.h"

struct archive;

namespace torvane::preview {

// A file on disk, or bytes in memory when `path` is empty.
struct ArchiveInput {
    std::filesystem::path path;
    std::span<const uint8_t> bytes;
};

enum class ArchiveFormats {
    kZip,  // office packages: zip only
    kAny,  // listings: the archive formats and compressed single files
};

struct ArchiveEntry {
    std::string name;  // as stored (UTF-8 where the archive says so)
    int64_t size = 0;
    bool sizeKnown = false;
    bool isFolder = false;
    time_t modified = 0;
    bool modifiedKnown = false;
};

class ArchiveReader {
  public:
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the input; 87 when it is no archive of the formats asked for, or unreadable.
    static ErrorCode Open(const ArchiveInput& input, ArchiveFormats formats,
                          const Deadline& deadline, std::unique_ptr<ArchiveReader>* reader);

    // The next entry's header: 0 with *entry filled, 38 (end) after the last one, 87 on a
    // damaged archive, 1460 past the deadline.
    ErrorCode Next(ArchiveEntry* entry);
    // At most `cap` bytes of the current entry's data into *data (replaced). *cut is set when
    // the entry holds more. A damaged or truncated entry keeps what was read before the damage
    // and returns 30 (read fault); past the deadline 1460.
    ErrorCode ReadData(size_t cap, std::string* data, bool* cut);
    // Whether the input was a bare stream (a single compressed file), and whether it was
    // compressed at all: a bare stream without compression is no archive.
    bool IsBareStream() const;
    bool IsCompressed() const;

  private:
    struct Input;
    ArchiveReader();
    ErrorCode ErrorOfLastCall() const;

    std::unique_ptr<Input> input_;
    archive* archive_ = nullptr;
};

// Reads the members of a zip package for which `wanted(name)` is true, each up to `capPerEntry`
// bytes, into *members (name → data), in one pass. A member damaged half way keeps the bytes read
// before the damage. 87 when the input is no zip; 1460 past the deadline.
ErrorCode ReadZipMembers(const ArchiveInput& input,
                         const std::function<bool(std::string_view)>& wanted, size_t capPerEntry,
                         const Deadline& deadline, std::map<std::string, std::string>* members);

}  // namespace torvane::preview
