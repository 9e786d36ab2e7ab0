// The parts of an NTFS file record that the engines read: the header fields, the update-sequence
// fix-up, a bounded walk over the attributes and the decoding of run lists.
//
// Everything here works on a span holding exactly one record, so no parser can read past the
// record whatever its lengths and offsets claim: an attribute that does not fit ends the walk
// as damage instead of being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// One decoded data run. `delta` is the signed cluster offset of the run's first cluster from the
// first cluster of the run before it (the first run's delta is its absolute cluster), so the
// absolute first cluster of run i is the sum of the deltas of runs 0 to i. A sparse run has no
// clusters on disk: its delta is 0, `sparse` is set, and it stands for `length` clusters of zeros.
struct MftExtent {
    uint64_t length = 0;
    int64_t delta = 0;
    bool sparse = false;

    bool operator==(const MftExtent&) const = default;
};

namespace mft {
inline constexpr uint32_t kSignature = 0x454C4946;  // "FILE"
inline constexpr uint32_t kStandardInformation = 0x10;
inline constexpr uint32_t kAttributeList = 0x20;
inline constexpr uint32_t kFileName = 0x30;
inline constexpr uint32_t kData = 0x80;
inline constexpr uint32_t kIndexAllocation = 0xA0;
inline constexpr uint32_t kEndMarker = 0xFFFFFFFF;
inline constexpr uint32_t kLastType = 0xFDFDFDFC;

inline constexpr uint16_t kFlagInUse = 0x0001;
inline constexpr uint16_t kFlagDirectory = 0x0002;

inline constexpr uint32_t kRootFolder = 5;
inline constexpr uint32_t kVolumeBitmap = 6;
// Records below this number are the volume's own system files.
inline constexpr uint32_t kFirstUserRecord = 12;
// The folder of the later system files ($ObjId, $Quota, $Reparse, $UsnJrnl, ...).
inline constexpr uint32_t kExtendFolder = 11;

// Header fields, offsets from the record start.
inline constexpr size_t kUpdateSequenceOffset = 0x04;
inline constexpr size_t kUpdateSequenceCount = 0x06;
inline constexpr size_t kFirstAttributeOffset = 0x14;
inline constexpr size_t kFlagsOffset = 0x16;
inline constexpr size_t kBytesInUseOffset = 0x18;
inline constexpr size_t kRecordNumberOffset = 0x2C;
inline constexpr size_t kFixedUpdateSequence = 0x32;
// The update sequence protects the last word of every 512-byte stride of a record.
inline constexpr size_t kFixupStride = 512;

// Attribute header fields, offsets from the attribute start.
inline constexpr size_t kAttrLength = 0x04;
inline constexpr size_t kAttrNonResident = 0x08;
inline constexpr size_t kAttrNameLength = 0x09;
inline constexpr size_t kAttrNameOffset = 0x0A;
inline constexpr size_t kAttrInstance = 0x0E;
inline constexpr size_t kAttrValueLength = 0x10;
inline constexpr size_t kAttrValueOffset = 0x14;
inline constexpr size_t kAttrRunListOffset = 0x20;
inline constexpr size_t kAttrDataSize = 0x30;
inline constexpr size_t kResidentHeaderSize = 0x18;
inline constexpr size_t kNonResidentHeaderSize = 0x40;

// $STANDARD_INFORMATION fields, offsets from the attribute's value.
inline constexpr size_t kInfoCreationTime = 0x00;
inline constexpr size_t kInfoWriteTime = 0x08;
inline constexpr size_t kInfoAccessTime = 0x18;
inline constexpr size_t kInfoTimesSize = 0x20;

// $FILE_NAME fields, offsets from the attribute start (the value begins at 0x18).
inline constexpr size_t kNameParent = 0x18;
inline constexpr size_t kNameCreationTime = 0x20;
inline constexpr size_t kNameWriteTime = 0x28;
inline constexpr size_t kNameAccessTime = 0x38;
inline constexpr size_t kNameRealSize = 0x48;
inline constexpr size_t kNameLength = 0x58;
inline constexpr size_t kNameNamespace = 0x59;
inline constexpr size_t kNameText = 0x5A;
inline constexpr uint8_t kNamespaceWin32 = 1;
}  // namespace mft

bool HasFileSignature(std::span<const uint8_t> record);
uint16_t RecordFlags(std::span<const uint8_t> record);

// Restores the last word of each 512-byte stride of a record from its update-sequence array.
// The array's place and length come from the header; when they do not fit the record, the fixed
// layout of one saved word per sector at 0x32 is used. The saved words are not compared with
// the sequence number: a torn record is used as it is.
void ApplyFixups(std::span<uint8_t> record, uint32_t bytesPerSector);

// Where the attribute chain of a record ends: the bytes-in-use value, or 0 when the header is
// damaged (first attribute or bytes in use outside the record, or out of order).
size_t AttributeChainEnd(std::span<const uint8_t> record);

// One attribute, as a view into its record. `bytes` is the whole attribute and lies inside the
// record.
struct MftAttribute {
    uint32_t type = 0;
    size_t offset = 0;
    std::span<const uint8_t> bytes;

    bool NonResident() const { return bytes[mft::kAttrNonResident] != 0; }
    uint8_t NameLength() const { return bytes[mft::kAttrNameLength]; }
    uint16_t Instance() const;
    // Resident value: valid only when value offset and length lie inside the attribute.
    bool HasResidentValue() const;
    std::span<const uint8_t> ResidentValue() const;
    // From the value offset to the attribute's end, padding included.
    std::span<const uint8_t> ResidentValueWithPadding() const;
    // Non-resident data size (u64 at 0x30).
    uint64_t DataSize() const;
    // The attribute's own name (a $DATA attribute's is its stream name); empty when it has none
    // or the name does not fit in the attribute.
    std::u16string Name() const;
};

// The $DATA attribute of stream `stream` in the attribute chain of a fixed-up record (up to
// `end`): the one of that name, or for an empty name or a stream the record does not hold, the
// record's first $DATA attribute. False when the record has no $DATA attribute in its chain.
bool FindDataStream(std::span<const uint8_t> record, size_t end, std::u16string_view stream,
                    MftAttribute* out);

// Walks the attributes of one record from its first-attribute offset up to `end` (at most the
// record's size). The walk stops at the end marker, at a type above 0xFDFDFDFC, at type 0 or at
// a length of 0; an attribute whose header or length does not fit before `end` stops it as damage.
class AttributeWalker {
  public:
    AttributeWalker(std::span<const uint8_t> record, size_t end);
    bool Next(MftAttribute* out);
    bool damaged() const { return damaged_; }

  private:
    std::span<const uint8_t> record_;
    size_t position_;
    size_t end_;
    bool damaged_ = false;
    bool done_ = false;
};

// Appends the runs of a non-resident attribute's run list. The list is bounded by the attribute
// (the run-list offset and the attribute's length, which the walker has already checked against
// the record). The runs of one attribute start from cluster 0; appended to a list that already
// holds extents (the next piece of an attribute split over several records), the first delta is
// rebased so that the running sum still gives absolute clusters. Returns the number of runs added.
size_t DecodeRunList(const MftAttribute& attribute, std::vector<MftExtent>* extents);
// The same over raw bytes: `attribute` must be the whole attribute.
size_t DecodeRunList(std::span<const uint8_t> attribute, std::vector<MftExtent>* extents);

// Sum of the deltas of the extents (the absolute first cluster of the last non-sparse run).
int64_t LastCluster(const std::vector<MftExtent>& extents);

}  // namespace torvane
