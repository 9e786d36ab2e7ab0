#include "ntfs/stream_records.h"

namespace torvane {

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
