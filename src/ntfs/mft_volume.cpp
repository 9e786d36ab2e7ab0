#include "ntfs/mft_volume.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "disk/boot_sector.h"
#include "platform/binary.h"

namespace torvane {
namespace {

// Attribute list entry fields.
constexpr size_t kEntryLength = 0x04;
constexpr size_t kEntryNameLength = 0x06;
constexpr size_t kEntryNameOffset = 0x07;
constexpr size_t kEntryFirstVcn = 0x08;
constexpr size_t kEntrySegment = 0x10;
constexpr size_t kEntryInstance = 0x18;
// The two-byte instance field at 0x18 ends here, so an entry of at least this length holds each
// field read from it.
constexpr size_t kEntryMinimumSize = 0x1A;
// A list longer than this is damage: real lists of even very fragmented files are far smaller.
constexpr uint64_t kAttributeListLimit = 4ULL << 20;

// The attribute of `type` and `name` in a record's chain: the one with `instance`, else the first.
std::optional<MftAttribute> FindPiece(std::span<const uint8_t> record, uint32_t type,
                                      std::u16string_view name, uint16_t instance) {
    std::optional<MftAttribute> fallback;
    MftAttribute attribute;
    AttributeWalker walker(record, AttributeChainEnd(record));
    while (walker.Next(&attribute)) {
        if (attribute.type != type || attribute.NameLength() != name.size() ||
            (!name.empty() && attribute.Name() != name))
            continue;
        if (attribute.Instance() == instance)
            return attribute;
        if (!fallback)
            fallback = attribute;
    }
    return fallback;
}

std::optional<MftAttribute> FindListAttribute(std::span<const uint8_t> record) {
    MftAttribute attribute;
    AttributeWalker walker(record, AttributeChainEnd(record));
    while (walker.Next(&attribute)) {
        if (attribute.type == mft::kAttributeList)
            return attribute;
    }
    return std::nullopt;
}

}  // namespace

// Without the clamp a damaged run length of 2^62 clusters times 8 would wrap to 0 and look like an
// empty run.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::numeric_limits<uint64_t>::max();
    return product;
}

ErrorCode ParseNtfsBootSector(std::span<const uint8_t> boot, NtfsGeometry* out) {
    if (!Fits(boot, boot_sector::kNtfsMftCluster, 8))
        return err::kInvalidParameter;
    uint32_t bytesPerSector = LoadLe16(boot, boot_sector::kBytesPerSector);
    if (bytesPerSector == 0)
        bytesPerSector = 512;
    // Cluster sizes given as a negative power of two are not supported.
    const uint32_t sectorsPerCluster =
        boot_sector::NtfsSectorsPerCluster(LoadU8(boot, boot_sector::kSectorsPerCluster));
    if (!boot_sector::IsSupportedSectorSize(bytesPerSector) || sectorsPerCluster == 0)
        return err::kInvalidParameter;
    NtfsGeometry g;
    g.bytesPerSector = bytesPerSector;
    g.sectorsPerRecord = bytesPerSector == 512 ? 2 : 1;
    g.recordSize = g.sectorsPerRecord * bytesPerSector;
    g.sectorsPerCluster = static_cast<int32_t>(sectorsPerCluster);
    g.mftCluster = LoadLe64(boot, boot_sector::kNtfsMftCluster);
    *out = g;
    return err::kSuccess;
}

void MftVolume::Attach(SectorSource* source, const NtfsGeometry& geometry, uint64_t partitionStart,
                       uint64_t sectorCount) {
    // The source is borrowed: it must outlive this volume or be replaced by another Attach.
    source_ = source;
    geometry_ = geometry;
    partitionStart_ = partitionStart;
    sectorCount_ = sectorCount;
    // Runs of a previously attached volume would send record numbers to unrelated sectors, so the
    // MFT runs must be loaded again after each Attach.
    mftExtents_.clear();
}

uint64_t MftVolume::MftSector() const {
    return partitionStart_ + SaturatingProduct(geometry_.mftCluster,
                                               static_cast<uint64_t>(geometry_.sectorsPerCluster));
}

ErrorCode MftVolume::ReadVolumeSectors(uint64_t lba, uint64_t count, std::span<uint8_t> buffer,
                                       uint64_t* sectorsRead) {
    // The order matters: lba is known to be at or past the start before the subtraction, and the
    // remaining room is compared with count so that no sum can overflow. With start 2048 and 1000
    // sectors, lba 3047 passes with count 1 and fails with count 2.
    if (source_ == nullptr || lba < partitionStart_ || lba - partitionStart_ > sectorCount_ ||
        count > sectorCount_ - (lba - partitionStart_)) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    return ReadSectors(count, *source_, buffer, lba, geometry_.bytesPerSector, sectorsRead);
}

ErrorCode MftVolume::ReadMftRecord(uint64_t sector, std::span<uint8_t> buffer) {
    if (buffer.size() < geometry_.recordSize)
        return err::kInvalidParameter;
    uint64_t got = 0;
    const ErrorCode code = ReadVolumeSectors(sector, geometry_.sectorsPerRecord, buffer, &got);
    // A failed read leaves zeros, not the previous record, in a buffer the caller reuses. A buffer
    // that is too small is rejected earlier and stays untouched.
    if (code != err::kSuccess)
        std::fill_n(buffer.begin(), geometry_.recordSize, uint8_t{0});
    return code;
}

void MftVolume::ApplyFixups(std::span<uint8_t> record) const {
    // The qualifier is needed because the member hides the free function of the same name. The
    // span is cut to one record, so spare bytes in a larger buffer are not treated as sectors to
    // fix.
    torvane::ApplyFixups(record.first(std::min<size_t>(record.size(), geometry_.recordSize)),
                         geometry_.bytesPerSector);
}

ErrorCode MftVolume::LoadRecord(uint64_t sector, std::span<uint8_t> buffer) {
    if (const ErrorCode code = ReadMftRecord(sector, buffer))
        return code;
    // The signature is tested before the fix-up, so data that is not a record is left as it was
    // read.
    if (!HasFileSignature(buffer))
        return mft_err::kNoSignature;
    ApplyFixups(buffer);
    return err::kSuccess;
}

bool MftVolume::LocateRecord(uint64_t n, uint64_t* sector) const {
    // Works in sectors from the start of the MFT. With 2 sectors per record, 8 per cluster and
    // runs of 4 clusters at 100 and 2 clusters at delta 50, record 20 is sector 40: the first run
    // covers 0 to 31, so it lies 8 sectors into the second, at partitionStart + 150 * 8 + 8.
    const uint64_t v = SaturatingProduct(n, geometry_.sectorsPerRecord);
    const auto spc = static_cast<uint64_t>(geometry_.sectorsPerCluster);
    uint64_t start = 0;
    uint64_t cluster = 0;
    for (const MftExtent& e : mftExtents_) {
        // Each delta is relative to the run before, so it is added even for runs that are passed
        // over. Unsigned wrap-around makes a negative delta step backwards.
        cluster += static_cast<uint64_t>(e.delta);
        const uint64_t sectors = SaturatingProduct(e.length, spc);
        if (v >= start && v - start < sectors) {
            if (e.sparse)
                return false;
            *sector = partitionStart_ + cluster * spc + (v - start);
            return true;
        }
        // Clamped because a wrapped start would be small again and let a later run claim the wrong
        // sectors.
        start = sectors > std::numeric_limits<uint64_t>::max() - start
                    ? std::numeric_limits<uint64_t>::max()
                    : start + sectors;
    }
    return false;
}

// The fallback sector cannot be told from a real answer by a flag, so code that must know whether
// the record was found calls LocateRecord, as CollectThroughList does.
uint64_t MftVolume::MftRecordToSector(uint64_t n) const {
    uint64_t sector = 0;
    return LocateRecord(n, &sector) ? sector : partitionStart_;
}

ErrorCode MftVolume::ReadAttributeListData(const MftAttribute& list, std::vector<uint8_t>* data) {
    if (!list.NonResident()) {
        const std::span<const uint8_t> value = list.ResidentValue();
        data->assign(value.begin(), value.end());
        return err::kSuccess;
    }
    std::vector<MftExtent> runs;
    DecodeRunList(list, &runs);
    // An oversized list is cut at the limit, not refused, so its leading entries are still used.
    const uint64_t size = std::min(list.DataSize(), kAttributeListLimit);
    const uint64_t clusterBytes = geometry_.ClusterBytes();
    data->clear();
    std::vector<uint8_t> piece;
    uint64_t cluster = 0;
    for (const MftExtent& e : runs) {
        cluster += static_cast<uint64_t>(e.delta);
        if (data->size() >= size)
            break;
        const uint64_t bytes =
            std::min(SaturatingProduct(e.length, clusterBytes), size - data->size());
        // Holes occupy no clusters and are filled with zeros, which keeps the bytes of later runs
        // at their proper offsets.
        if (e.sparse) {
            data->resize(data->size() + bytes, 0);
            continue;
        }
        // Reads are whole sectors, so the count is rounded up: 700 bytes on 512-byte sectors read
        // 2 sectors, and only the first 700 bytes are appended below.
        const uint64_t sectors = (bytes + geometry_.bytesPerSector - 1) / geometry_.bytesPerSector;
        piece.assign(sectors * geometry_.bytesPerSector, 0);
        uint64_t got = 0;
        const uint64_t lba =
            partitionStart_ + cluster * static_cast<uint64_t>(geometry_.sectorsPerCluster);
        if (const ErrorCode code = ReadVolumeSectors(lba, sectors, piece, &got))
            return code;
        data->insert(data->end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(bytes));
    }
    return err::kSuccess;
}

ErrorCode MftVolume::ReadAttributeList(std::span<const uint8_t> baseRecord,
                                       std::vector<ListedPiece>* pieces) {
    pieces->clear();
    const std::optional<MftAttribute> list = FindListAttribute(baseRecord);
    if (!list)
        return err::kSuccess;
    std::vector<uint8_t> entries;
    if (const ErrorCode code = ReadAttributeListData(*list, &entries))
        return code;
    size_t position = 0;
    while (Fits(entries, position, kEntryMinimumSize)) {
        const uint32_t entryType = LoadLe32(entries, position);
        const size_t entryLength = LoadLe16(entries, position + kEntryLength);
        if (entryType == 0 || entryType == mft::kEndMarker || entryLength < kEntryMinimumSize ||
            !Fits(entries, position, entryLength)) {
            break;
        }
        const size_t nameUnits = LoadU8(entries, position + kEntryNameLength);
        const size_t nameOffset = LoadU8(entries, position + kEntryNameOffset);
        if (nameUnits != 0 &&
            (nameOffset > entryLength || 2 * nameUnits > entryLength - nameOffset))
            break;
        ListedPiece piece;
        piece.type = entryType;
        for (size_t i = 0; i < nameUnits; ++i)
            piece.name += static_cast<char16_t>(LoadLe16(entries, position + nameOffset + 2 * i));
        piece.firstVcn = LoadLe64(entries, position + kEntryFirstVcn);
        piece.segment = LoadLe32(entries, position + kEntrySegment);
        piece.instance = LoadLe16(entries, position + kEntryInstance);
        pieces->push_back(std::move(piece));
        position += entryLength;
    }
    return err::kSuccess;
}

ErrorCode MftVolume::LoadListedPiece(std::span<const uint8_t> baseRecord, const ListedPiece& piece,
                                     std::vector<uint8_t>* holder, MftAttribute* attribute) {
    const uint32_t baseNumber = LoadLe32(baseRecord, mft::kRecordNumberOffset);
    holder->resize(geometry_.recordSize);
    if (piece.segment == baseNumber) {
        std::copy_n(baseRecord.begin(), std::min<size_t>(baseRecord.size(), holder->size()),
                    holder->begin());
    } else {
        uint64_t sector = 0;
        if (!LocateRecord(piece.segment, &sector) || LoadRecord(sector, *holder) != err::kSuccess)
            return mft_err::kNoAttribute;
    }
    const auto found = FindPiece(*holder, piece.type, piece.name, piece.instance);
    if (!found)
        return mft_err::kNoAttribute;
    *attribute = *found;
    return err::kSuccess;
}

ErrorCode MftVolume::LoadListedStream(std::span<const uint8_t> baseRecord,
                                      std::u16string_view stream, std::vector<uint8_t>* holder,
                                      MftAttribute* attribute) {
    std::vector<ListedPiece> pieces;
    if (const ErrorCode code = ReadAttributeList(baseRecord, &pieces))
        return code;
    for (const ListedPiece& piece : pieces) {
        if (piece.type == mft::kData && piece.firstVcn == 0 && piece.name == stream)
            return LoadListedPiece(baseRecord, piece, holder, attribute);
    }
    return mft_err::kNoAttribute;
}

ErrorCode MftVolume::CollectThroughList(uint32_t type, std::u16string_view name,
                                        std::span<const uint8_t> baseRecord,
                                        std::vector<MftExtent>* extents, bool* found) {
    std::vector<ListedPiece> pieces;
    if (const ErrorCode code = ReadAttributeList(baseRecord, &pieces))
        return code;
    std::vector<uint8_t> holder;
    MftAttribute attribute;
    for (const ListedPiece& piece : pieces) {
        if (piece.type != type || piece.name != name)
            continue;
        // A missing piece ends the list: later pieces would land at the wrong offsets.
        if (LoadListedPiece(baseRecord, piece, &holder, &attribute) != err::kSuccess)
            break;
        DecodeRunList(attribute, extents);
        *found = true;
    }
    return err::kSuccess;
}

ErrorCode MftVolume::FindAttributeRuns(uint64_t sector, uint32_t type,
                                       std::vector<MftExtent>* extents) {
    std::vector<uint8_t> record(geometry_.recordSize);
    if (const ErrorCode code = LoadRecord(sector, record))
        return code;
    const size_t end = AttributeChainEnd(record);
    if (end == 0)
        return err::kInvalidParameter;
    MftAttribute attribute;
    std::optional<MftAttribute> list;
    std::optional<MftAttribute> wanted;
    AttributeWalker walker(record, end);
    while (walker.Next(&attribute)) {
        if (attribute.type == mft::kAttributeList && !list)
            list = attribute;
        if (attribute.type == type && !wanted)
            wanted = attribute;
    }
    if (list) {
        // The list names every piece of the attribute, the one in this record included.
        std::vector<MftExtent> collected = *extents;
        bool found = false;
        const ErrorCode code = CollectThroughList(type, {}, record, &collected, &found);
        if (found) {
            *extents = std::move(collected);
            return err::kSuccess;
        }
        if (!wanted)
            return code;
    }
    if (!wanted)
        return mft_err::kNoAttribute;
    DecodeRunList(*wanted, extents);
    return err::kSuccess;
}

ErrorCode MftVolume::FindStreamRuns(uint64_t sector, std::u16string_view stream,
                                    std::vector<MftExtent>* extents) {
    std::vector<uint8_t> record(geometry_.recordSize);
    if (const ErrorCode code = LoadRecord(sector, record))
        return code;
    const size_t end = AttributeChainEnd(record);
    MftAttribute attribute;
    if (end != 0 && FindDataStream(record, end, stream, &attribute) && attribute.Name() == stream) {
        DecodeRunList(attribute, extents);
        return err::kSuccess;
    }
    if (!stream.empty() && end != 0) {
        std::vector<MftExtent> collected = *extents;
        bool found = false;
        if (CollectThroughList(mft::kData, stream, record, &collected, &found) == err::kSuccess &&
            found) {
            *extents = std::move(collected);
            return err::kSuccess;
        }
    }
    return FindAttributeRuns(sector, mft::kData, extents);
}

// Works in two stages, because the full run list may sit in records that only the MFT's own runs
// can locate. If record 0 maps records 0 to 63 and its list names record 40 for the next piece,
// the first stage makes record 40 reachable.
ErrorCode MftVolume::LoadMftExtents() {
    mftExtents_.clear();
    const uint64_t sector = MftSector();
    // The first piece locates the extension records an attribute list of the MFT may name.
    std::vector<MftExtent> first;
    std::vector<uint8_t> record(geometry_.recordSize);
    if (const ErrorCode code = LoadRecord(sector, record))
        return code;
    MftAttribute attribute;
    AttributeWalker walker(record, AttributeChainEnd(record));
    while (walker.Next(&attribute)) {
        if (attribute.type == mft::kData) {
            DecodeRunList(attribute, &first);
            break;
        }
    }
    // Must be set before FindAttributeRuns, which reaches LocateRecord through the attribute list.
    mftExtents_ = first;
    // Starts empty, not from the first piece, since the search collects that piece again and its
    // runs would otherwise appear twice.
    std::vector<MftExtent> all;
    const ErrorCode code = FindAttributeRuns(sector, mft::kData, &all);
    // The provisional runs are dropped on failure too, so a partial map is not mistaken for a
    // loaded one.
    mftExtents_ = code == err::kSuccess ? std::move(all) : std::vector<MftExtent>{};
    return code;
}

}  // namespace torvane
