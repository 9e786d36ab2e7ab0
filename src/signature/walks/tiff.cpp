// TIFF pictures and the camera raw files built on TIFF (CR2, NEF, ARW, DNG), in either byte
// order: the file ends with the last byte anything in it points at. The IFD chain is followed,
// with the sub-IFDs of the raw formats, Sony's private IFD and the Exif, GPS and
// interoperability IFDs; the end is the largest of each IFD's own end, its entries' values
// stored outside the entries, and the strips, tiles, JPEG thumbnail and Sony's encrypted block
// that offset and byte-count pairs describe.
#include <algorithm>
#include <array>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

// More IFDs than any real file holds: hostile chains end here.
constexpr size_t kMaxIfds = 64;
constexpr uint32_t kEntryBytes = 12;

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kSubIfds = 330;
constexpr uint16_t kJpegOffset = 513;
constexpr uint16_t kJpegLength = 514;
constexpr uint16_t kExifIfd = 34665;
constexpr uint16_t kGpsIfd = 34853;
constexpr uint16_t kInteropIfd = 40965;
// DNG's private data is bytes, counted as any value; Sony's is one offset, of its private IFD,
// which holds the offset and length of an encrypted block.
constexpr uint16_t kPrivateData = 0xC634;
constexpr uint16_t kSonyBlockOffset = 0x7200;
constexpr uint16_t kSonyBlockLength = 0x7201;

// Bytes of one value of each field type (1 to 13); 0 for types this reader does not know,
// whose values it leaves alone.
uint32_t TypeBytes(uint16_t type) {
    constexpr std::array<uint8_t, 14> kBytes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < kBytes.size() ? kBytes[type] : 0;
}

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t valueAt = 0;  // file offset of the values: inside the entry when they fit there
};

class TiffReader {
  public:
    TiffReader(FileWindow& file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}

    uint16_t U16(std::span<const uint8_t> data, size_t at) const {
        return bigEndian_ ? LoadBe16(data, at) : LoadLe16(data, at);
    }
    uint32_t U32(std::span<const uint8_t> data, size_t at) const {
        return bigEndian_ ? LoadBe32(data, at) : LoadLe32(data, at);
    }

    // Value `index` of an entry of SHORT, LONG or IFD type, or nothing where it is not there.
    std::optional<uint32_t> Value(const Entry& entry, uint32_t index) {
        const uint32_t size = TypeBytes(entry.type);
        if (index >= entry.count || (size != 2 && size != 4) || entry.type == 8 || entry.type == 9)
            return std::nullopt;
        const auto bytes = file_.At(entry.valueAt + uint64_t{index} * size, size);
        if (bytes.size() != size)
            return std::nullopt;
        return size == 2 ? U16(bytes, 0) : U32(bytes, 0);
    }

    // Reads the IFD at `offset`, noting its ends and queueing the IFDs it points at. False when
    // it does not parse or points past the bytes the file may span.
    bool ReadIfd(uint32_t offset) {
        const auto countBytes = file_.At(offset, 2);
        if (countBytes.size() != 2)
            return false;
        const uint16_t count = U16(countBytes, 0);
        const uint64_t entriesAt = uint64_t{offset} + 2;
        const uint64_t nextAt = entriesAt + uint64_t{count} * kEntryBytes;
        const auto next = file_.At(nextAt, 4);
        if (count == 0 || next.size() != 4)
            return false;
        Note(nextAt + 4);
        Queue(U32(next, 0));

        Entry offsets[4];  // strips, tiles, JPEG thumbnail, Sony's block
        Entry lengths[4];
        for (uint16_t i = 0; i < count; ++i) {
            const auto raw = file_.At(entriesAt + uint64_t{i} * kEntryBytes, kEntryBytes);
            if (raw.size() != kEntryBytes)
                return false;
            Entry entry{U16(raw, 0), U16(raw, 2), U32(raw, 4), entriesAt + i * kEntryBytes + 8};
            const uint64_t bytes = uint64_t{TypeBytes(entry.type)} * entry.count;
            if (bytes > 4) {
                entry.valueAt = U32(raw, 8);
                if (!Note(entry.valueAt + bytes))
                    return false;
            }
            switch (entry.tag) {
                case kStripOffsets: offsets[0] = entry; break;
                case kStripByteCounts: lengths[0] = entry; break;
                case kTileOffsets: offsets[1] = entry; break;
                case kTileByteCounts: lengths[1] = entry; break;
                case kJpegOffset: offsets[2] = entry; break;
                case kJpegLength: lengths[2] = entry; break;
                case kSonyBlockOffset: offsets[3] = entry; break;
                case kSonyBlockLength: lengths[3] = entry; break;
                case kPrivateData:
                    if (entry.count == 1 && (entry.type == 4 || entry.type == 13)) {
                        if (const auto sub = Value(entry, 0))
                            Queue(*sub);
                    }
                    break;
                case kSubIfds:
                case kExifIfd:
                case kGpsIfd:
                case kInteropIfd:
                    for (uint32_t k = 0; k < entry.count && k < kMaxIfds; ++k) {
                        if (const auto sub = Value(entry, k))
                            Queue(*sub);
                    }
                    break;
                default: break;
            }
        }
        for (size_t k = 0; k < std::size(offsets); ++k) {
            if (!NoteRanges(offsets[k], lengths[k]))
                return false;
        }
        return true;
    }

    // Walks every IFD reached from the first; the end, or nothing.
    WalkResult Walk(uint32_t first) {
        Queue(first);
        for (size_t next = 0; next < queued_; ++next) {
            if (!ReadIfd(queue_[next]))
                return std::nullopt;
        }
        return file_.Has(end_ - 1, 1) ? WalkResult(end_) : std::nullopt;
    }

  private:
    // Counts `end` towards the file's end; false past what the file may span.
    bool Note(uint64_t end) {
        if (end > file_.Limit())
            return false;
        end_ = std::max(end_, end);
        return true;
    }

    void Queue(uint32_t offset) {
        if (offset == 0 || queued_ == kMaxIfds)
            return;
        for (size_t i = 0; i < queued_; ++i) {
            if (queue_[i] == offset)
                return;  // a chain that loops back
        }
        queue_[queued_++] = offset;
    }

    // The data pieces of an offsets entry and its byte-counts entry, pair by pair.
    bool NoteRanges(const Entry& offsets, const Entry& lengths) {
        if (offsets.tag == 0 || lengths.tag == 0)
            return true;
        const uint32_t pieces = std::min(offsets.count, lengths.count);
        for (uint32_t i = 0; i < pieces; ++i) {
            const auto at = Value(offsets, i);
            const auto length = Value(lengths, i);
            if (!at || !length)
                return false;
            if (*length != 0 && !Note(uint64_t{*at} + *length))
                return false;
        }
        return true;
    }

    FileWindow& file_;
    bool bigEndian_;
    uint64_t end_ = 8;
    std::array<uint32_t, kMaxIfds> queue_{};
    size_t queued_ = 0;
};

}  // namespace

WalkResult WalkTiff(FileWindow& file) {
    const auto header = file.At(0, 8);
    if (header.size() < 8)
        return std::nullopt;
    const bool bigEndian = HasBytes(header, 0, "MM\x00\x2A"sv);
    if (!bigEndian && !HasBytes(header, 0, "II\x2A\x00"sv))
        return std::nullopt;
    TiffReader reader(file, bigEndian);
    const uint32_t first = reader.U32(header, 4);
    if (first < 8)
        return std::nullopt;
    return reader.Walk(first);
}

}  // namespace torvane::walks
