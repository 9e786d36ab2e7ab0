// ZIP archives and the documents stored as ZIP: the local entries from the start (sizes from
// the header, its ZIP64 field or the data descriptor), then the central directory, an optional
// ZIP64 end record and its locator, and the end-of-central-directory record with its comment.
// The end record counts only when its directory offset is where the walk found the directory.
#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"
#include "signature/zip_records.h"

namespace torvane::walks {

namespace {

constexpr uint32_t kUnknown32 = 0xFFFFFFFF;
constexpr uint16_t kHasDescriptor = 1 << 3;

// The compressed size in the ZIP64 extra field of a local header (after the original size).
std::optional<uint64_t> Zip64CompressedSize(FileWindow& file, uint64_t extra, uint16_t bytes) {
    const uint64_t end = extra + bytes;
    // Each field moves on by at least its 4-byte header.
    while (extra + 4 <= end) {
        const auto field = file.At(extra, 20);
        if (field.size() < 4)
            return std::nullopt;
        if (LoadLe16(field, 0) == 0x0001)
            return field.size() >= 20 ? std::optional(LoadLe64(field, 12)) : std::nullopt;
        extra += 4 + uint64_t{LoadLe16(field, 2)};
    }
    return std::nullopt;
}

// The end of an entry's data whose sizes follow it: the first data descriptor (with its
// signature) whose compressed size is the distance from `data`.
std::optional<uint64_t> EndOfDescribedData(FileWindow& file, uint64_t data) {
    for (auto at = file.Find(data, zip::kDataDescriptor); at;
         at = file.Find(*at + 1, zip::kDataDescriptor)) {
        const auto descriptor = file.At(*at, 24);
        if (LoadLe32(descriptor, 8) == *at - data && descriptor.size() >= 16)
            return *at + 16;
        if (LoadLe64(descriptor, 8) == *at - data && descriptor.size() >= 24)
            return *at + 24;
    }
    return std::nullopt;
}

// The offset just past the local entry at `at`, or nothing.
std::optional<uint64_t> SkipLocalEntry(FileWindow& file, uint64_t at) {
    const auto header = file.At(at, 30);
    if (header.size() < 30)
        return std::nullopt;
    const uint16_t flags = LoadLe16(header, 6);
    const uint64_t extra = at + 30 + LoadLe16(header, 26);
    const uint64_t data = extra + LoadLe16(header, 28);
    uint64_t size = LoadLe32(header, 18);
    if (size == kUnknown32) {
        const auto zip64 = Zip64CompressedSize(file, extra, LoadLe16(header, 28));
        if (!zip64)
            return std::nullopt;
        size = *zip64;
    }
    if (size > file.Limit())
        return std::nullopt;
    if ((flags & kHasDescriptor) == 0)
        return data + size;
    if (size == 0)
        return EndOfDescribedData(file, data);
    // Sizes in the header and a descriptor after the data, with or without its signature.
    const bool signature = HasBytes(file.At(data + size, 4), 0, zip::kDataDescriptor);
    return data + size + (signature ? 16 : 12);
}

}  // namespace

WalkResult WalkZip(FileWindow& file) {
    uint64_t at = 0;
    // Every entry moves on by at least its fixed header.
    while (HasBytes(file.At(at, 4), 0, zip::kLocalHeader)) {
        const auto next = SkipLocalEntry(file, at);
        if (!next || *next <= at)
            return std::nullopt;
        at = *next;
    }
    const uint64_t directory = at;
    uint64_t entries = 0;
    while (HasBytes(file.At(at, 4), 0, zip::kCentralHeader)) {
        const auto header = file.At(at, 46);
        if (header.size() < 46)
            return std::nullopt;
        at += 46 + uint64_t{LoadLe16(header, 28)} + LoadLe16(header, 30) + LoadLe16(header, 32);
        ++entries;
    }
    if (entries == 0)
        return std::nullopt;
    if (HasBytes(file.At(at, 4), 0, zip::kDigitalSignature))
        at += 6 + uint64_t{LoadLe16(file.At(at, 6), 4)};
    std::optional<uint64_t> zip64Directory;
    if (const auto record = file.At(at, 56);
        HasBytes(record, 0, zip::kZip64EndRecord) && record.size() == 56) {
        zip64Directory = LoadLe64(record, 48);
        at += 12 + LoadLe64(record, 4);
        if (!HasBytes(file.At(at, 4), 0, zip::kZip64EndLocator))
            return std::nullopt;
        at += 20;
    }
    const auto end = file.At(at, zip::kEndRecordBytes);
    if (!HasBytes(end, 0, zip::kEndOfDirectory) || end.size() < zip::kEndRecordBytes)
        return std::nullopt;
    const uint32_t offset = LoadLe32(end, 16);
    const bool agrees =
        offset == kUnknown32 && zip64Directory ? *zip64Directory == directory : offset == directory;
    if (!agrees)
        return std::nullopt;
    const uint64_t length = at + zip::kEndRecordBytes + LoadLe16(end, 20);
    return file.Has(length - 1, 1) ? WalkResult(length) : std::nullopt;
}

}  // namespace torvane::walks
