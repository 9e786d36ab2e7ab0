// The registry file "config" of resumable deep scans, and its 1120-byte entries.
//
// Layout: an 8-byte folder counter (the number of the last log folder started), then one
// `ResumeEntry` per registered deep scan. All fields are little-endian; the two paths are UTF-16,
// zero-terminated, 260 code units each. Entries are encoded and decoded field by field.
//
// The registry (scan_log_registry.h) keeps what does not fit the fields in the companion file of
// the entry's log folder (source_record.h). A path that does not fit its field is stored as:
// - logFolder: relative to the scan-log root ("7/"), which holds the registry file;
// - imagePath: kImagePathInSourceRecord; the image's path is the companion's name.
// Paths starting with "/" are absolute, as every entry written without a companion has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "results/source_record.h"

namespace torvane {

inline constexpr size_t kRegistryHeaderSize = 8;
inline constexpr size_t kResumeEntrySize = 1120;
inline constexpr size_t kResumePathUnits = 260;
// The disk number an image file is registered under.
inline constexpr uint32_t kImageDiskNumber = 128;
// The imagePath field of an image whose path is kept in the log folder's companion file only.
inline constexpr const char* kImagePathInSourceRecord = kSourceRecordName;

namespace resume_entry_offset {
inline constexpr size_t kDiskNumber = 0;
inline constexpr size_t kReserved = 4;
inline constexpr size_t kPartitionStart = 8;
inline constexpr size_t kSectorCount = 16;
inline constexpr size_t kExtentStart = 24;
inline constexpr size_t kExtentLength = 32;
inline constexpr size_t kExtentDone = 40;
inline constexpr size_t kSectorsDone = 48;
inline constexpr size_t kItemsFound = 56;
inline constexpr size_t kVolumeFreeBytes = 64;
inline constexpr size_t kImageWriteTime = 72;
inline constexpr size_t kImagePath = 80;
inline constexpr size_t kLogFolder = 600;
}  // namespace resume_entry_offset

static_assert(resume_entry_offset::kLogFolder + 2 * kResumePathUnits == kResumeEntrySize);

// Where the deep engine's sweep of the unallocated space stands.
struct SweepState {
    uint64_t extentStart = 0;   // start of the area being swept, relative to the partition
    uint64_t extentLength = 0;  // its length in sectors
    uint64_t extentDone = 0;    // sectors of that area already swept
    uint64_t sectorsDone = 0;   // sectors swept in total
    uint64_t itemsFound = 0;

    bool operator==(const SweepState&) const = default;
};

// What the registry knows of an entry's source besides the entry's fields.
enum class EntrySource {
    kFieldsOnly,  // no companion file: written before there were companions, or it was lost
    kRecorded,    // the companion names the source (ResumeEntry::source)
    kDamaged,     // the companion is unreadable or contradicts the entry: it matches no source
};

struct ResumeEntry {
    uint32_t diskNumber = 0;  // kImageDiskNumber for an image file
    uint32_t reserved = 0;
    uint64_t partitionStart = 0;  // 0 for an image
    uint64_t sectorCount = 0;
    SweepState sweep;
    // The volume's state figure when the entry was written (0 for an image): free bytes of a
    // mounted volume, a content fingerprint of an unmounted one.
    uint64_t volumeFreeBytes = 0;
    uint64_t imageWriteTime = 0;  // FILETIME of the image file (0 for a disk)
    std::string imagePath;        // UTF-8; empty for a disk
    std::string logFolder;        // UTF-8, ending in "/"
    // Not part of the entry's bytes: read from, and written to, the log folder's companion.
    EntrySource sourceState = EntrySource::kFieldsOnly;
    SourceRecord source;
};

// True when `path` is valid UTF-8 and fits a path field with its terminator.
bool FitsResumePath(std::string_view path);

ResumeEntry DecodeResumeEntry(std::span<const uint8_t, kResumeEntrySize> bytes);
// err::kFilenameTooLong when a path does not fit its field, err::kInvalidName when it is not valid
// UTF-8; nothing is written.
ErrorCode EncodeResumeEntry(const ResumeEntry& entry, std::span<uint8_t, kResumeEntrySize> out);

struct RegistryContents {
    uint64_t folderCounter = 0;
    std::vector<ResumeEntry> entries;
};

// Reads a registry file of any length: shorter than the counter gives an empty registry, and a
// trailing partial entry is ignored, and so is an entry whose path fields lack a terminator.
RegistryContents ParseRegistry(std::span<const uint8_t> bytes);
// The bytes of a registry file; fails like EncodeResumeEntry.
ErrorCode EncodeRegistry(const RegistryContents& contents, std::vector<uint8_t>* out);

}  // namespace torvane
