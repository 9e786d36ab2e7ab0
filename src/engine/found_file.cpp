/*
 * Moves each field between the struct and its fixed offset in the record; the encoder and decoder
 * list the same fields, and one added to a single side would be lost on a round trip. Integers
 * pass through Put and Get, which share one byte swap, while the name is copied as raw bytes. The
 * struct is never copied whole, so its padding stays out of the record.
 */
#include "engine/found_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/text.h"

namespace torvane {

namespace off = found_file_offset;

// The search stops at 260 bytes, so a field without a zero yields its full length. The view points
// into this record and is valid only as long as the record is.
std::string_view FoundFile::Name() const {
    return {name.data(), ::strnlen(name.data(), name.size())};
}

void FoundFile::SetName(std::string_view text) {
    // Text from an embedded zero on is dropped, since Name() would stop there anyway; without one,
    // find gives npos and substr keeps everything.
    const std::string_view fitted = TruncateUtf8(text.substr(0, text.find('\0')), name.size() - 1);
    const auto end = std::copy(fitted.begin(), fitted.end(), name.begin());
    // The encoder writes the whole field, so leftovers of a longer earlier name would otherwise
    // end up in the log.
    std::fill(end, name.end(), '\0');
}

namespace {

// Fields are moved with memcpy: every offset is a constant inside the fixed 346-byte record, so
// each becomes one plain load or store, where byte-wise checked access would cost a loop.
template <typename Unsigned>
Unsigned SwapToLittle(Unsigned value) {
    // Swapping twice restores the value, so the same function serves both directions.
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Unsigned) == 2)
            return __builtin_bswap16(value);
        else if constexpr (sizeof(Unsigned) == 4)
            return __builtin_bswap32(value);
        else
            return __builtin_bswap64(value);
    }
    return value;
}

template <size_t kOffset, typename Unsigned>
void Put(std::span<uint8_t, kFoundFileSize> out, Unsigned value) {
    // Checked at compile time: the partition start at 78 takes 8 bytes and ends at 86, where the
    // name begins.
    static_assert(kOffset + sizeof(Unsigned) <= kFoundFileSize);
    value = SwapToLittle(value);
    std::memcpy(out.data() + kOffset, &value, sizeof value);
}

// The width comes from the type of the field pointed to, so changing a member's type in FoundFile
// also changes how many bytes are read here and written by Put.
template <size_t kOffset, typename Unsigned>
void Get(std::span<const uint8_t, kFoundFileSize> in, Unsigned* value) {
    static_assert(kOffset + sizeof(Unsigned) <= kFoundFileSize);
    std::memcpy(value, in.data() + kOffset, sizeof *value);
    *value = SwapToLittle(*value);
}

// The name field, in 16-byte moves: one constant-size copy this long becomes a string
// instruction whose start-up costs more than the copy.
void CopyNameField(uint8_t* to, const uint8_t* from) {
    // 260 / 16 * 16 = 256, which makes sixteen moves and leaves a tail of 4 bytes.
    constexpr size_t kWhole = kFoundFileNameSize / 16 * 16;
    for (size_t at = 0; at < kWhole; at += 16) {
        uint8_t piece[16];
        std::memcpy(piece, from + at, 16);
        std::memcpy(to + at, piece, 16);
    }
    std::memcpy(to + kWhole, from + kWhole, kFoundFileNameSize - kWhole);
}

}  // namespace

void EncodeFoundFile(const FoundFile& r, std::span<uint8_t, kFoundFileSize> out) {
    Put<off::kDriveLetter>(out, r.driveLetter);
    Put<off::kEngineKind>(out, r.engineKind);
    Put<off::kIsFolder>(out, r.isFolder);
    Put<off::kIsDeleted>(out, r.isDeleted);
    Put<off::kContentOk>(out, r.contentOk);
    Put<off::kRecordNumber>(out, r.recordNumber);
    Put<off::kLocator>(out, r.locator);
    Put<off::kClusterSize>(out, r.clusterSize);
    Put<off::kCreationTime>(out, r.creationTime);
    Put<off::kAccessTime>(out, r.accessTime);
    Put<off::kWriteTime>(out, r.writeTime);
    Put<off::kSize>(out, r.size);
    Put<off::kDataStart>(out, r.dataStart);
    Put<off::kEntrySector>(out, r.entrySector);
    Put<off::kPartitionStart>(out, r.partitionStart);
    CopyNameField(out.data() + off::kName, reinterpret_cast<const uint8_t*>(r.name.data()));
}

FoundFileBytes EncodeFoundFile(const FoundFile& record) {
    FoundFileBytes bytes{};
    EncodeFoundFile(record, bytes);
    return bytes;
}

FoundFile DecodeFoundFile(std::span<const uint8_t, kFoundFileSize> in) {
    FoundFile r;
    Get<off::kDriveLetter>(in, &r.driveLetter);
    Get<off::kEngineKind>(in, &r.engineKind);
    Get<off::kIsFolder>(in, &r.isFolder);
    Get<off::kIsDeleted>(in, &r.isDeleted);
    Get<off::kContentOk>(in, &r.contentOk);
    Get<off::kRecordNumber>(in, &r.recordNumber);
    Get<off::kLocator>(in, &r.locator);
    Get<off::kClusterSize>(in, &r.clusterSize);
    Get<off::kCreationTime>(in, &r.creationTime);
    Get<off::kAccessTime>(in, &r.accessTime);
    Get<off::kWriteTime>(in, &r.writeTime);
    Get<off::kSize>(in, &r.size);
    Get<off::kDataStart>(in, &r.dataStart);
    Get<off::kEntrySector>(in, &r.entrySector);
    Get<off::kPartitionStart>(in, &r.partitionStart);
    CopyNameField(reinterpret_cast<uint8_t*>(r.name.data()), in.data() + off::kName);
    // A damaged log may lack the terminating zero; keep the field a C string regardless.
    r.name.back() = '\0';
    return r;
}

}  // namespace torvane
