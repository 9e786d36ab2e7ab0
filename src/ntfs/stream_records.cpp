#include "ntfs/stream_records.h"

#include <algorithm>

#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {

void AddListedStreams(MftVolume& volume, std::span<const uint8_t> record, FileRecordInfo* info) {
    std::vector<MftVolume::ListedPiece> pieces;
    if (volume.ReadAttributeList(record, &pieces) != err::kSuccess)
        return;
    std::vector<uint8_t> holder;
    MftAttribute attribute;
    for (const MftVolume::ListedPiece& piece : pieces) {
        if (piece.type != mft::kData || piece.name.empty() || piece.firstVcn != 0)
            continue;
        const std::string name = Utf16ToUtf8(piece.name);
        const bool known =
            std::any_of(info->streams.begin(), info->streams.end(),
                        [&](const FileRecordInfo::Stream& s) { return s.name == name; });
        if (known || volume.LoadListedPiece(record, piece, &holder, &attribute) != err::kSuccess)
            continue;
        info->streams.push_back({name, attribute.NonResident()
                                           ? attribute.DataSize()
                                           : LoadLe32(attribute.bytes, mft::kAttrValueLength)});
    }
}

ErrorCode AppendStreamRecords(ResultStore& store, RelationKey parent, const FoundFile& file,
                              const FileRecordInfo& info,
                              const std::function<uint32_t(const FoundFile&)>& contentCheck) {
    for (const FileRecordInfo::Stream& stream : info.streams) {
        FoundFile record = file;
        record.SetName(info.name + ":" + stream.name);
        record.size = stream.size;
        record.contentOk = contentCheck(record);
        if (const ErrorCode code = store.Append(&record))
            return code;
        store.Relate(parent, static_cast<int32_t>(record.recordNumber), record.locator);
    }
    return err::kSuccess;
}

}  // namespace torvane
