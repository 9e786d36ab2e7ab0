/*
 * Translates the deep-scan registry between file bytes and `RegistryContents`, without touching a
 * file or keeping state between calls. When reading, ParseRegistry steps through fixed-size slots
 * and lets DecodeResumeEntry build an entry only after PathsTerminated has accepted both paths.
 * When writing, EncodeRegistry sizes the output and hands each slot to EncodeResumeEntry, which
 * runs CheckPath on both paths before it changes a byte. CheckPath and the zero fill together
 * guarantee the terminator that reading later demands.
 */
#include "results/resume_entry.h"

#include <algorithm>

#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {

namespace off = resume_entry_offset;

namespace {

// The path up to its terminator; `*terminated` is false when the field has none.
std::string LoadPath(std::span<const uint8_t> entry, size_t offset, bool* terminated) {
    std::u16string units;
    *terminated = false;
    // The bound keeps a field without a terminator from running into the next one: 260 units from
    // byte 80 end at byte 600, where the log folder begins.
    for (size_t i = 0; i < kResumePathUnits; ++i) {
        const uint16_t unit = LoadLe16(entry, offset + 2 * i);
        if (unit == 0) {
            *terminated = true;
            break;
        }
        units.push_back(static_cast<char16_t>(unit));
    }
    return Utf16ToUtf8(units);
}

// An empty path passes, since its first unit is already the terminator; entries for disks rely on
// this.
bool PathsTerminated(std::span<const uint8_t> entry) {
    bool image = false;
    bool folder = false;
    LoadPath(entry, off::kImagePath, &image);
    LoadPath(entry, off::kLogFolder, &folder);
    return image && folder;
}

// Writes no terminator: the caller must have zeroed the field and kept `units` below 260.
void StorePath(std::span<uint8_t> entry, size_t offset, const std::u16string& units) {
    for (size_t i = 0; i < units.size(); ++i)
        StoreLe16(entry, offset + 2 * i, static_cast<uint16_t>(units[i]));
}

// An embedded NUL is refused because LoadPath would stop there and read back a shorter path.
ErrorCode CheckPath(std::string_view path) {
    if (!IsValidUtf8(path) || path.find('\0') != std::string_view::npos)
        return err::kInvalidName;
    // The limit counts UTF-16 units, not bytes or characters: 259 units leave room for the
    // terminator, 260 do not, and a character beyond U+FFFF takes two.
    if (Utf8ToUtf16(path).size() >= kResumePathUnits)
        return err::kFilenameTooLong;
    return err::kSuccess;
}

}  // namespace

bool FitsResumePath(std::string_view path) {
    return CheckPath(path) == err::kSuccess;
}

ResumeEntry DecodeResumeEntry(std::span<const uint8_t, kResumeEntrySize> bytes) {
    ResumeEntry e;
    e.diskNumber = LoadLe32(bytes, off::kDiskNumber);
    e.reserved = LoadLe32(bytes, off::kReserved);
    e.partitionStart = LoadLe64(bytes, off::kPartitionStart);
    e.sectorCount = LoadLe64(bytes, off::kSectorCount);
    e.sweep.extentStart = LoadLe64(bytes, off::kExtentStart);
    e.sweep.extentLength = LoadLe64(bytes, off::kExtentLength);
    e.sweep.extentDone = LoadLe64(bytes, off::kExtentDone);
    e.sweep.sectorsDone = LoadLe64(bytes, off::kSectorsDone);
    e.sweep.itemsFound = LoadLe64(bytes, off::kItemsFound);
    e.volumeFreeBytes = LoadLe64(bytes, off::kVolumeFreeBytes);
    e.imageWriteTime = LoadLe64(bytes, off::kImageWriteTime);
    // The flag is not looked at here; called directly on an unterminated field, this takes all 260
    // units as the path.
    bool terminated = false;
    e.imagePath = LoadPath(bytes, off::kImagePath, &terminated);
    e.logFolder = LoadPath(bytes, off::kLogFolder, &terminated);
    return e;
}

ErrorCode EncodeResumeEntry(const ResumeEntry& e, std::span<uint8_t, kResumeEntrySize> out) {
    for (const std::string_view path :
         {std::string_view(e.imagePath), std::string_view(e.logFolder)}) {
        if (const ErrorCode code = CheckPath(path))
            return code;
    }
    std::fill(out.begin(), out.end(), uint8_t{0});
    StoreLe32(out, off::kDiskNumber, e.diskNumber);
    StoreLe32(out, off::kReserved, e.reserved);
    StoreLe64(out, off::kPartitionStart, e.partitionStart);
    StoreLe64(out, off::kSectorCount, e.sectorCount);
    StoreLe64(out, off::kExtentStart, e.sweep.extentStart);
    StoreLe64(out, off::kExtentLength, e.sweep.extentLength);
    StoreLe64(out, off::kExtentDone, e.sweep.extentDone);
    StoreLe64(out, off::kSectorsDone, e.sweep.sectorsDone);
    StoreLe64(out, off::kItemsFound, e.sweep.itemsFound);
    StoreLe64(out, off::kVolumeFreeBytes, e.volumeFreeBytes);
    StoreLe64(out, off::kImageWriteTime, e.imageWriteTime);
    StorePath(out, off::kImagePath, Utf8ToUtf16(e.imagePath));
    StorePath(out, off::kLogFolder, Utf8ToUtf16(e.logFolder));
    return err::kSuccess;
}

RegistryContents ParseRegistry(std::span<const uint8_t> bytes) {
    RegistryContents contents;
    if (!Fits(bytes, 0, kRegistryHeaderSize))
        return contents;
    contents.folderCounter = LoadLe64(bytes, 0);
    // With 2300 bytes, entries are read at 8 and 1128; the next would start at 2248 and need 1120
    // bytes, so the last 52 are left.
    for (size_t offset = kRegistryHeaderSize; Fits(bytes, offset, kResumeEntrySize);
         offset += kResumeEntrySize) {
        const std::span<const uint8_t, kResumeEntrySize> entry(bytes.data() + offset,
                                                               kResumeEntrySize);
        // We always terminate both paths; an entry without a terminator is damaged, and a path
        // cut at the field's end could name a different folder.
        if (PathsTerminated(entry))
            contents.entries.push_back(DecodeResumeEntry(entry));
    }
    return contents;
}

ErrorCode EncodeRegistry(const RegistryContents& contents, std::vector<uint8_t>* out) {
    // On failure `*out` keeps its full size, with zeros from the failing slot on, so it must not
    // be written to disk.
    out->assign(kRegistryHeaderSize + contents.entries.size() * kResumeEntrySize, 0);
    StoreLe64(*out, 0, contents.folderCounter);
    for (size_t i = 0; i < contents.entries.size(); ++i) {
        const std::span<uint8_t, kResumeEntrySize> slot(
            out->data() + kRegistryHeaderSize + i * kResumeEntrySize, kResumeEntrySize);
        if (const ErrorCode code = EncodeResumeEntry(contents.entries[i], slot))
            return code;
    }
    return err::kSuccess;
}

}  // namespace torvane
