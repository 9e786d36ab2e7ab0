#include "ntfs/mft_record.h"

#include "platform/binary.h"

namespace torvane {

bool HasFileSignature(std::span<const uint8_t> record) {
    return Fits(record, 0, 4) && LoadLe32(record, 0) == mft::kSignature;
}

uint16_t RecordFlags(std::span<const uint8_t> record) {
    return LoadLe16(record, mft::kFlagsOffset);
}

void ApplyFixups(std::span<uint8_t> record, uint32_t bytesPerSector) {
    const size_t usaOffset = LoadLe16(record, mft::kUpdateSequenceOffset);
    const size_t usaCount = LoadLe16(record, mft::kUpdateSequenceCount);
    // The first word is the sequence number; each further word belongs to one stride.
    const size_t strides = usaCount > 0 ? usaCount - 1 : 0;
    // Both the array and the strides must fit before anything is stored. A count of 3 with the
    // array at 0x30 copies the words at 0x32 and 0x34 to offsets 510 and 1022.
    if (strides > 0 && Fits(record, usaOffset, 2 * usaCount) &&
        strides * mft::kFixupStride <= record.size()) {
        for (size_t i = 0; i < strides; ++i) {
            const uint16_t saved = LoadLe16(record, usaOffset + 2 * (i + 1));
            StoreLe16(record, (i + 1) * mft::kFixupStride - 2, saved);
        }
        return;
    }
    // Guards the division below and keeps the store offset from going below zero.
    if (bytesPerSector < 2)
        return;
    const size_t sectors = record.size() / bytesPerSector;
    for (size_t i = 0; i < sectors; ++i) {
        if (!Fits(record, mft::kFixedUpdateSequence + 2 * i, 2))
            break;
        const uint16_t saved = LoadLe16(record, mft::kFixedUpdateSequence + 2 * i);
        StoreLe16(record, (i + 1) * bytesPerSector - 2, saved);
    }
}

size_t AttributeChainEnd(std::span<const uint8_t> record) {
    const size_t first = LoadLe16(record, mft::kFirstAttributeOffset);
    const size_t inUse = LoadLe32(record, mft::kBytesInUseOffset);
    // The first attribute must lie behind the bytes-in-use field, so a valid end is above 0x1C and
    // 0 can stand for damage.
    if (first < mft::kBytesInUseOffset + 4 || first >= inUse || inUse > record.size())
        return 0;
    return inUse;
}

uint16_t MftAttribute::Instance() const {
    return LoadLe16(bytes, mft::kAttrInstance);
}

bool MftAttribute::HasResidentValue() const {
    if (NonResident() || bytes.size() < mft::kResidentHeaderSize)
        return false;
    const size_t valueOffset = LoadLe16(bytes, mft::kAttrValueOffset);
    const size_t valueLength = LoadLe32(bytes, mft::kAttrValueLength);
    return Fits(bytes, valueOffset, valueLength);
}

std::span<const uint8_t> MftAttribute::ResidentValue() const {
    // An empty span also results from a value of length 0; HasResidentValue tells the two apart.
    if (!HasResidentValue())
        return {};
    return bytes.subspan(LoadLe16(bytes, mft::kAttrValueOffset),
                         LoadLe32(bytes, mft::kAttrValueLength));
}

std::span<const uint8_t> MftAttribute::ResidentValueWithPadding() const {
    if (!HasResidentValue())
        return {};
    // A 5-byte value at offset 0x18 of a 0x20-byte attribute gives 8 bytes.
    return bytes.subspan(LoadLe16(bytes, mft::kAttrValueOffset));
}

uint64_t MftAttribute::DataSize() const {
    return LoadLe64(bytes, mft::kAttrDataSize);
}

std::u16string MftAttribute::Name() const {
    const size_t units = NameLength();
    const size_t nameOffset = LoadLe16(bytes, mft::kAttrNameOffset);
    if (units == 0 || !Fits(bytes, nameOffset, 2 * units))
        return {};
    std::u16string name(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        name[i] = static_cast<char16_t>(LoadLe16(bytes, nameOffset + 2 * i));
    return name;
}

bool FindDataStream(std::span<const uint8_t> record, size_t end, std::u16string_view stream,
                    MftAttribute* out) {
    AttributeWalker walker(record, end);
    MftAttribute attribute;
    bool haveFirst = false;
    while (walker.Next(&attribute)) {
        if (attribute.type != mft::kData)
            continue;
        if (!stream.empty() && attribute.NameLength() == stream.size() &&
            attribute.Name() == stream) {
            *out = attribute;
            return true;
        }
        if (!haveFirst) {
            *out = attribute;
            haveFirst = true;
            if (stream.empty())
                return true;
        }
    }
    return haveFirst;
}

// Clamping the end keeps the later `first(end_)` calls valid. The start position is not checked
// until Next.
AttributeWalker::AttributeWalker(std::span<const uint8_t> record, size_t end)
    : record_(record),
      position_(LoadLe16(record, mft::kFirstAttributeOffset)),
      end_(end < record.size() ? end : record.size()) {}

bool AttributeWalker::Next(MftAttribute* out) {
    if (done_)
        return false;
    // Type and length must be there to tell the end marker from an attribute.
    if (!Fits(record_.first(end_), position_, 8)) {
        done_ = true;
        return false;
    }
    const uint32_t type = LoadLe32(record_, position_);
    const uint32_t length = LoadLe32(record_, position_ + mft::kAttrLength);
    // A length of 0 has to stop the walk, as the position would not advance.
    if (type == mft::kEndMarker || type > mft::kLastType || type == 0 || length == 0) {
        done_ = true;
        return false;
    }
    const bool headerFits =
        length >= mft::kResidentHeaderSize && Fits(record_.first(end_), position_, length);
    // The order matters: the non-resident byte is read once the header is known to fit. A
    // non-resident attribute must also hold the longer header, so its run-list offset and data
    // size lie inside the view.
    if (!headerFits ||
        (record_[position_ + mft::kAttrNonResident] != 0 && length < mft::kNonResidentHeaderSize)) {
        damaged_ = done_ = true;
        return false;
    }
    out->type = type;
    out->offset = position_;
    out->bytes = record_.subspan(position_, length);
    position_ += length;
    return true;
}

int64_t LastCluster(const std::vector<MftExtent>& extents) {
    uint64_t sum = 0;
    for (const MftExtent& e : extents)
        sum += static_cast<uint64_t>(e.delta);
    return static_cast<int64_t>(sum);
}

size_t DecodeRunList(std::span<const uint8_t> attribute, std::vector<MftExtent>* extents) {
    const size_t start = LoadLe16(attribute, mft::kAttrRunListOffset);
    const size_t length = attribute.size();
    if (length <= start)
        return 0;
    // Clusters as unsigned numbers so that hostile deltas wrap instead of overflowing.
    uint64_t previous = static_cast<uint64_t>(LastCluster(*extents));
    uint64_t cluster = 0;
    size_t added = 0;
    size_t position = start;
    while (position < length) {
        const uint8_t header = attribute[position];
        if (header == 0)
            break;
        // The low half of the header is the size of the length field, the high half that of the
        // offset. Bytes 21 10 00 01 mean 16 clusters at cluster 256.
        const size_t lengthSize = header & 0x0F;
        const size_t offsetSize = header >> 4;
        // Fields of 8 bytes are refused, which also keeps the sign-extension shift below 64. Runs
        // decoded before this point stay in the list.
        if (lengthSize > 7 || offsetSize > 7 ||
            !Fits(attribute, position + 1, lengthSize + offsetSize))
            break;
        uint64_t runLength = 0;
        for (size_t i = 0; i < lengthSize; ++i)
            runLength |= static_cast<uint64_t>(attribute[position + 1 + i]) << (8 * i);
        MftExtent extent;
        extent.length = runLength;
        // `previous` is left alone, so the next run on disk is measured from the last one that had
        // clusters.
        if (offsetSize == 0) {
            extent.sparse = true;
        } else {
            uint64_t delta = 0;
            for (size_t i = 0; i < offsetSize; ++i)
                delta |= static_cast<uint64_t>(attribute[position + 1 + lengthSize + i]) << (8 * i);
            // The offset's last byte carries the sign. After a run at cluster 256, bytes 11 08 F0
            // give a delta of -16, so 8 clusters at 240.
            if (attribute[position + lengthSize + offsetSize] & 0x80)
                delta |= ~uint64_t{0} << (8 * offsetSize);  // sign-extend
            cluster += delta;
            extent.delta = static_cast<int64_t>(cluster - previous);
            previous = cluster;
        }
        extents->push_back(extent);
        ++added;
        position += 1 + lengthSize + offsetSize;
    }
    return added;
}

size_t DecodeRunList(const MftAttribute& attribute, std::vector<MftExtent>* extents) {
    // A resident attribute has no run list; the bytes at that offset mean something else.
    if (!attribute.NonResident())
        return 0;
    return DecodeRunList(attribute.bytes, extents);
}

}  // namespace torvane
