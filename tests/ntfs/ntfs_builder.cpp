/*
 * Turns short descriptions into on-disk NTFS bytes, written field by field at fixed offsets. The
 * encoders make run lists and attribute lists, the header helpers wrap such bytes or plain values
 * as attributes, and the record builder strings these together in call order until Build adds the
 * record header, end marker and update sequence. The volume class formats its image in the
 * constructor and uses the same builder for its system records. Tests then place their own records
 * and clusters in that image.
 */
#include "ntfs/ntfs_builder.h"

#include <stdexcept>

#include "platform/binary.h"

namespace torvane::testing {
namespace {

constexpr size_t kUsaOffset = 0x30;
constexpr uint16_t kSequenceNumber = 0x5A5A;

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    StoreLe16(v, at, x);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    StoreLe32(v, at, x);
}
void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    StoreLe64(v, at, x);
}

size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Gives 0 for 0, so a caller that needs at least one byte has to ask for it; 300 takes 2.
size_t UnsignedBytes(uint64_t v) {
    size_t n = 0;
    while (v != 0)
        ++n, v >>= 8;
    return n;
}

// Finds the shortest two's complement width that keeps the sign: -128 fits 1 byte, but 128 needs
// 2, since a lone 0x80 would read back as -128. Zero takes 1 byte.
size_t SignedBytes(int64_t v) {
    for (size_t n = 1; n < 8; ++n) {
        const int64_t low = -(int64_t{1} << (8 * n - 1));
        const int64_t high = (int64_t{1} << (8 * n - 1)) - 1;
        if (v >= low && v <= high)
            return n;
    }
    return 8;
}

std::vector<uint8_t> NonResidentHeader(uint32_t type, const std::vector<uint8_t>& runList,
                                       uint64_t dataSize, uint16_t instance) {
    // The extra byte keeps a zero behind the runs even if the list came without its terminator. A
    // 4-byte list gives 0x40 + 4 + 1 = 69, padded to 72.
    std::vector<uint8_t> a(Align8(0x40 + runList.size() + 1), 0);
    Put32(a, 0, type);
    Put32(a, 4, static_cast<uint32_t>(a.size()));
    a[8] = 1;
    Put16(a, 0x0E, instance);
    Put16(a, 0x20, 0x40);
    // The allocated size is rounded up to whole clusters, so 256 bytes count as 4096. The cluster
    // size is fixed here and has to match SyntheticNtfs::kClusterSize.
    Put64(a, 0x28, (dataSize + 4095) / 4096 * 4096);
    Put64(a, 0x30, dataSize);
    Put64(a, 0x38, dataSize);
    std::copy(runList.begin(), runList.end(), a.begin() + 0x40);
    return a;
}

// The attribute length at 4 includes the padding, the value length at 0x10 does not: 4 bytes of
// text give 0x20 and 4.
std::vector<uint8_t> ResidentHeader(uint32_t type, std::span<const uint8_t> value,
                                    uint16_t instance) {
    std::vector<uint8_t> a(Align8(0x18 + value.size()), 0);
    Put32(a, 0, type);
    Put32(a, 4, static_cast<uint32_t>(a.size()));
    Put16(a, 0x0E, instance);
    Put32(a, 0x10, static_cast<uint32_t>(value.size()));
    Put16(a, 0x14, 0x18);
    std::copy(value.begin(), value.end(), a.begin() + 0x18);
    return a;
}

}  // namespace

// A run of 10 clusters with delta 21 becomes 11 0A 15, followed by the closing 00.
std::vector<uint8_t> EncodeRunList(const std::vector<DataRun>& runs) {
    std::vector<uint8_t> out;
    for (const DataRun& run : runs) {
        // A sparse run of length 0 would otherwise get the header byte 0, which ends the list.
        const size_t lengthSize = std::max<size_t>(1, UnsignedBytes(run.length));
        const size_t offsetSize = run.delta ? SignedBytes(*run.delta) : 0;
        out.push_back(static_cast<uint8_t>(lengthSize | (offsetSize << 4)));
        for (size_t i = 0; i < lengthSize; ++i)
            out.push_back(static_cast<uint8_t>(run.length >> (8 * i)));
        // Shifting the unsigned copy yields two's complement bytes, so a delta of -2 is stored as
        // FE. A sparse run writes nothing here.
        for (size_t i = 0; i < offsetSize; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(*run.delta) >> (8 * i)));
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeAttributeList(const std::vector<ListEntry>& entries) {
    std::vector<uint8_t> out;
    for (const ListEntry& e : entries) {
        std::vector<uint8_t> entry(0x20, 0);
        Put32(entry, 0, e.type);
        Put16(entry, 4, 0x20);
        entry[7] = 0x1A;
        Put64(entry, 8, e.firstVcn);
        Put32(entry, 0x10, e.segment);
        Put16(entry, 0x18, e.instance);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

// In `flags`, bit 0 marks a record in use and bit 1 a folder: 3 is a live folder, 0 a deleted
// file.
MftRecordBuilder::MftRecordBuilder(uint32_t number, uint16_t flags, size_t recordSize)
    : number_(number), flags_(flags), recordSize_(recordSize) {}

// Attributes are not sorted, and each should arrive padded, since the next one starts right at its
// end.
MftRecordBuilder& MftRecordBuilder::Append(std::vector<uint8_t> attribute) {
    attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
    return *this;
}

MftRecordBuilder& MftRecordBuilder::FileName(uint32_t parent, std::u16string_view name,
                                             uint8_t nameSpace, uint64_t realSize) {
    std::vector<uint8_t> value(0x42 + 2 * name.size(), 0);
    // A file reference holds the record number in its low 48 bits and the sequence number above
    // them; 1 matches what Build writes at 0x10.
    Put64(value, 0x00, parent | (uint64_t{1} << 48));
    Put64(value, 0x08, kBuilderTime);
    Put64(value, 0x10, kBuilderTime + 1);
    Put64(value, 0x18, kBuilderTime + 2);
    Put64(value, 0x20, kBuilderTime + 3);
    Put64(value, 0x30, realSize);
    value[0x40] = static_cast<uint8_t>(name.size());
    value[0x41] = nameSpace;
    for (size_t i = 0; i < name.size(); ++i)
        Put16(value, 0x42 + 2 * i, name[i]);
    return Append(ResidentHeader(0x30, value, nextInstance_++));
}

// The instance comes from the caller, so that a ListEntry can name this attribute; the counter
// still moves on for those numbered automatically.
MftRecordBuilder& MftRecordBuilder::ResidentData(std::span<const uint8_t> value,
                                                 uint16_t instance) {
    ++nextInstance_;
    return Append(ResidentHeader(0x80, value, instance));
}

MftRecordBuilder& MftRecordBuilder::NonResidentData(const std::vector<DataRun>& runs,
                                                    uint64_t dataSize, uint16_t instance) {
    ++nextInstance_;
    return Append(NonResidentHeader(0x80, EncodeRunList(runs), dataSize, instance));
}

MftRecordBuilder& MftRecordBuilder::AttributeList(const std::vector<ListEntry>& entries) {
    return Append(ResidentHeader(0x20, EncodeAttributeList(entries), nextInstance_++));
}

MftRecordBuilder& MftRecordBuilder::NonResidentAttributeList(const std::vector<DataRun>& runs,
                                                             uint64_t dataSize) {
    return Append(NonResidentHeader(0x20, EncodeRunList(runs), dataSize, nextInstance_++));
}

MftRecordBuilder& MftRecordBuilder::RawAttribute(std::span<const uint8_t> attribute) {
    return Append(std::vector<uint8_t>(attribute.begin(), attribute.end()));
}

std::vector<uint8_t> MftRecordBuilder::Build() const {
    std::vector<uint8_t> r(recordSize_, 0);
    // For 1024 bytes, 2 strides need 3 words at 0x30, and 0x36 rounds up to 0x38; for 4096 bytes
    // the attributes start at 0x48.
    const size_t strides = recordSize_ / 512;
    // The attributes start behind the update-sequence array.
    const size_t firstAttribute = Align8(kUsaOffset + 2 * (strides + 1));
    // The 8 bytes are the end marker and the 4 behind it, which also count as in use.
    if (firstAttribute + attributes_.size() + 8 > recordSize_)
        throw std::length_error("attributes do not fit in the record");
    r[0] = 'F', r[1] = 'I', r[2] = 'L', r[3] = 'E';
    Put16(r, 0x04, kUsaOffset);
    Put16(r, 0x06, static_cast<uint16_t>(strides + 1));
    Put16(r, 0x10, 1);
    Put16(r, 0x14, firstAttribute);
    Put16(r, 0x16, flags_);
    Put32(r, 0x1C, static_cast<uint32_t>(recordSize_));
    Put32(r, 0x2C, number_);
    std::copy(attributes_.begin(), attributes_.end(), r.begin() + firstAttribute);
    const size_t end = firstAttribute + attributes_.size();
    Put32(r, end, 0xFFFFFFFF);
    Put32(r, 0x18, static_cast<uint32_t>(end + 8));
    // The update sequence: save each stride's last word and put the sequence number there.
    Put16(r, kUsaOffset, kSequenceNumber);
    // This has to come last: a later write to a stride's last word would destroy the sequence
    // number there. In a 1024-byte record the words at 0x1FE and 0x3FE go to 0x32 and 0x34.
    for (size_t i = 0; i < strides; ++i) {
        const size_t last = (i + 1) * 512 - 2;
        Put16(r, kUsaOffset + 2 + 2 * i, LoadLe16(r, last));
        Put16(r, last, kSequenceNumber);
    }
    return r;
}

SyntheticNtfs::SyntheticNtfs() : image_(kClusters * kClusterSize) {
    Format(kClusters, kMftRecords, false);
}

// The bitmap gets clusters / 8 bytes, so the count should be a multiple of 8.
SyntheticNtfs::SyntheticNtfs(uint64_t clusters, uint32_t mftRecords)
    : image_(clusters * kClusterSize) {
    Format(clusters, mftRecords, true);
}

void SyntheticNtfs::Format(uint64_t clusters, uint32_t mftRecords, bool allUsed) {
    image_.PutText(3, "NTFS    ");
    image_.PutLe16(0x0B, kSectorSize);
    image_.PutU8(0x0D, kSectorsPerCluster);
    image_.PutLe64(0x28, clusters * kSectorsPerCluster - 1);
    image_.PutLe64(0x30, kMftCluster);
    // As a signed byte this is -10, which NTFS reads as 2^10 = 1024 bytes per record, the value of
    // kRecordSize.
    image_.PutU8(0x40, 0xF6);
    image_.PutLe16(0x1FE, 0xAA55);
    // Rounded up: 64 records take 16 clusters, which puts the bitmap at 4 + 16 = 20.
    const uint64_t mftClusters =
        (uint64_t{mftRecords} * kRecordSize + kClusterSize - 1) / kClusterSize;
    bitmapCluster_ = kMftCluster + mftClusters;
    bitmapClusters_ = (clusters / 8 + kClusterSize - 1) / kClusterSize;
    PutRecord(0, MftRecordBuilder(0, 1)
                     .FileName(5, u"$MFT", 3)
                     .NonResidentData({{mftClusters, static_cast<int64_t>(kMftCluster)}},
                                      uint64_t{mftRecords} * kRecordSize)
                     .Build());
    // The root is its own parent, which is where parent chains end.
    PutRecord(5, MftRecordBuilder(5, 3).FileName(5, u".", 3).Build());
    PutRecord(6, MftRecordBuilder(6, 1)
                     .FileName(5, u"$Bitmap", 3)
                     .NonResidentData({{bitmapClusters_, static_cast<int64_t>(bitmapCluster_)}},
                                      clusters / 8)
                     .Build());
    std::vector<uint8_t> bitmap(clusters / 8, 0xFF);
    if (!allUsed) {
        // One bit per cluster, lowest bit first: cluster 100 is bit 4 of byte 12.
        for (uint64_t c = 100; c < 150; ++c)
            bitmap[c / 8] &= static_cast<uint8_t>(~(1u << (c % 8)));
    }
    PutBytes(bitmapCluster_, bitmap);
}

// Record 40 lies at 16384 + 40960 = 57344, which is sector 112.
uint64_t SyntheticNtfs::RecordOffset(uint32_t number) const {
    return kMftCluster * kClusterSize + uint64_t{number} * kRecordSize;
}

void SyntheticNtfs::PutRecord(uint32_t number, const std::vector<uint8_t>& record) {
    image_.Put(RecordOffset(number), record);
}

void SyntheticNtfs::PutBytes(uint64_t cluster, std::span<const uint8_t> data) {
    image_.Put(cluster * kClusterSize, data);
}

std::filesystem::path SyntheticNtfs::WriteTo(const std::filesystem::path& path) const {
    image_.WriteTo(path);
    return path;
}

// A xorshift generator, so the same seed repeats the same bytes. The + 1 gives seed 0 a nonzero
// state; from zero the shifts would produce only zeros.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
    return out;
}

}  // namespace torvane::testing
