// The companion file ".source" of a registered deep scan's log folder: which source the scan
// reads, in more detail than its registry entry holds.
//
// A registry entry has room for a 260-unit image path and a disk's list number only. The
// companion holds what tells sources apart whatever their path length: for an image file its
// canonical absolute path, size and content fingerprint; for a partition of a disk the whole
// disk's device name, its serial number (or WWN, or a loop device's backing file) and size.
// Its name starts with ".", so the log lookups by prefix never take it for a log.
//
// Layout, all numbers little-endian:
//   0   8  magic "TVSOURCE"
//   8   4  version (1)
//   12  4  kind: 1 image file, 2 partition of a disk
//   16  8  partition start (0 for an image), as in the entry
//   24  8  sector count, as in the entry
//   32  8  bytes: the image file's size, or the whole disk's
//   40  8  the image's content fingerprint (0 for a disk, whose figure is in the entry)
//   48  4  name length N, at most kMaxSourceNameBytes
//   52  4  serial length S, at most kMaxSourceSerialBytes
//   56  N  name: the image's canonical path, or the disk's device name ("sdb"); raw bytes
//   56+N S serial: the disk's serial number; empty for an image
// The file is exactly 56 + N + S bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace torvane {

inline constexpr const char* kSourceRecordName = ".source";
inline constexpr size_t kSourceRecordHeaderSize = 56;
inline constexpr size_t kMaxSourceNameBytes = 65536;
inline constexpr size_t kMaxSourceSerialBytes = 4096;

enum class RecordedKind : uint32_t { kImage = 1, kDisk = 2 };

struct SourceRecord {
    RecordedKind kind = RecordedKind::kImage;
    uint64_t partitionStart = 0;
    uint64_t sectorCount = 0;
    uint64_t bytes = 0;
    uint64_t fingerprint = 0;
    std::string name;
    std::string serial;

    bool operator==(const SourceRecord&) const = default;
};

std::vector<uint8_t> EncodeSourceRecord(const SourceRecord& record);
// Nothing for bytes that are not a whole record of the layout above.
std::optional<SourceRecord> ParseSourceRecord(std::span<const uint8_t> bytes);

// Writes `<folder>/.source` and makes it durable before the registry names the folder.
ErrorCode WriteSourceRecord(const std::filesystem::path& folder, const SourceRecord& record);
// The folder's record; err::kFileNotFound when it has none, err::kInvalidParameter when it is
// damaged.
ErrorCode ReadSourceRecord(const std::filesystem::path& folder, SourceRecord* out);

}  // namespace torvane
