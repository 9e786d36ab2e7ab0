// MftVolume: one NTFS volume as the MFT primitives see it.
//
// It holds the geometry taken from the boot sector, the sector source the volume lies on, the
// volume's range on that source and the data runs of the MFT itself. Every read of the volume
// passes `ReadVolumeSectors`, which refuses sectors outside the volume with err::kInvalidParameter,
// so a run list pointing past the end of the volume can never read another partition's data. The
// fast engine owns one; the professional engine reuses the primitives with volumes it works out
// itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"
#include "ntfs/mft_record.h"
#include "platform/error.h"

namespace torvane {

// MFT primitives' own results besides the error codes of the reads.
namespace mft_err {
inline constexpr ErrorCode kNoSignature = -1;
inline constexpr ErrorCode kNoAttribute = -100;
inline constexpr ErrorCode kNoResidentData = -101;
}  // namespace mft_err

// Largest record buffer any caller has to provide.
inline constexpr size_t kMftRecordBufferSize = 8192;

struct NtfsGeometry {
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerRecord = 2;
    uint32_t recordSize = 1024;
    int32_t sectorsPerCluster = 0;
    uint64_t mftCluster = 0;

    uint64_t ClusterBytes() const {
        return static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    }
};

// Reads the geometry from the first bytes of an NTFS boot sector. Bytes per sector 0 counts as
// 512. err::kInvalidParameter when the sector size is not a power of two from 512 to 4096, or when
// the sectors-per-cluster byte, read as a signed number, is not positive (such volumes encode their
// cluster size in a way this engine does not support); *out is left alone then.
ErrorCode ParseNtfsBootSector(std::span<const uint8_t> boot, NtfsGeometry* out);

class MftVolume {
  public:
    MftVolume() = default;
    // `partitionStart` and `sectorCount` are in the volume's own sectors.
    void Attach(SectorSource* source, const NtfsGeometry& geometry, uint64_t partitionStart,
                uint64_t sectorCount);
    bool IsAttached() const { return source_ != nullptr; }

    const NtfsGeometry& geometry() const { return geometry_; }
    uint32_t bytesPerSector() const { return geometry_.bytesPerSector; }
    uint32_t recordSize() const { return geometry_.recordSize; }
    uint64_t partitionStart() const { return partitionStart_; }
    uint64_t sectorCount() const { return sectorCount_; }
    SectorSource& source() { return *source_; }
    // Absolute sector of MFT record 0 as the boot sector gives it.
    uint64_t MftSector() const;

    // Reads `count` sectors at absolute `lba`. err::kInvalidParameter when the range leaves the
    // volume (nothing is read), otherwise the result of ReadSectors.
    ErrorCode ReadVolumeSectors(uint64_t lba, uint64_t count, std::span<uint8_t> buffer,
                                uint64_t* sectorsRead);

    // Reads the record at `sector` into the first recordSize bytes of `buffer`.
    ErrorCode ReadMftRecord(uint64_t sector, std::span<uint8_t> buffer);
    // ReadMftRecord, the signature check (mft_err::kNoSignature) and the fix-up: a record ready to
    // parse.
    ErrorCode LoadRecord(uint64_t sector, std::span<uint8_t> buffer);
    void ApplyFixups(std::span<uint8_t> record) const;

    // Appends the runs of the record's first attribute of `type`. When the record has an
    // attribute list, the pieces it names are collected in list order from the records holding
    // them (so an attribute split over several extension records is complete). 0;
    // mft_err::kNoSignature without the "FILE" signature; mft_err::kNoAttribute without such an
    // attribute; err::kInvalidParameter for a damaged header; a read error.
    ErrorCode FindAttributeRuns(uint64_t sector, uint32_t type, std::vector<MftExtent>* extents);
    // The runs of the named $DATA attribute `stream`: from the record when it holds it, else
    // from the pieces its attribute list names (a stream moved to extension records, or split
    // over several), else those FindAttributeRuns gives for $DATA.
    ErrorCode FindStreamRuns(uint64_t sector, std::u16string_view stream,
                             std::vector<MftExtent>* extents);

    // One attribute piece an attribute list names.
    struct ListedPiece {
        uint32_t type = 0;
        std::u16string name;
        uint64_t firstVcn = 0;  // 0 for an attribute's first (or only) piece
        uint32_t segment = 0;   // the record holding it
        uint16_t instance = 0;
    };
    // The pieces the attribute list of a loaded base record names, in list order; none when the
    // record has no list. An entry that does not fit ends the list.
    ErrorCode ReadAttributeList(std::span<const uint8_t> baseRecord,
                                std::vector<ListedPiece>* pieces);
    // The record holding `piece` of base record `baseRecord` into `holder` (recordSize bytes),
    // and the piece itself as an attribute of it. mft_err::kNoAttribute when the record cannot
    // be located or does not hold the piece.
    ErrorCode LoadListedPiece(std::span<const uint8_t> baseRecord, const ListedPiece& piece,
                              std::vector<uint8_t>* holder, MftAttribute* attribute);
    // The first piece of the named $DATA attribute `stream` that the base record's list puts in
    // an extension record; see LoadListedPiece.
    ErrorCode LoadListedStream(std::span<const uint8_t> baseRecord, std::u16string_view stream,
                               std::vector<uint8_t>* holder, MftAttribute* attribute);

    // Absolute sector of MFT record n, or partitionStart (a sector never holding a record) when
    // the MFT's runs do not reach it.
    uint64_t MftRecordToSector(uint64_t n) const;
    bool LocateRecord(uint64_t n, uint64_t* sector) const;

    // Fills the MFT's own runs from its record 0. Leaves them empty on failure.
    ErrorCode LoadMftExtents();
    const std::vector<MftExtent>& mftExtents() const { return mftExtents_; }
    void SetMftExtents(std::vector<MftExtent> extents) { mftExtents_ = std::move(extents); }

  private:
    // Appends the runs of every piece of the attribute of `type` and `name` the base record's
    // list names, in list order; *found tells whether there was one.
    ErrorCode CollectThroughList(uint32_t type, std::u16string_view name,
                                 std::span<const uint8_t> baseRecord,
                                 std::vector<MftExtent>* extents, bool* found);
    ErrorCode ReadAttributeListData(const MftAttribute& list, std::vector<uint8_t>* data);

    SectorSource* source_ = nullptr;
    NtfsGeometry geometry_;
    uint64_t partitionStart_ = 0;
    uint64_t sectorCount_ = 0;
    std::vector<MftExtent> mftExtents_;
};

// Sum of length x factor, saturating instead of overflowing.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);

}  // namespace torvane
