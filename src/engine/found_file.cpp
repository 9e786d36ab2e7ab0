#include "engine/found_file.h"

#include <algorithm>
#include <cstring>

#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {

namespace off = found_file_offset;

std::string_view FoundFile::Name() const {
    return {name.data(), ::strnlen(name.data(), name.size())};
}

void FoundFile::SetName(std::string_view text) {
    const std::string_view fitted = TruncateUtf8(text.substr(0, text.find('\0')), name.size() - 1);
    name.fill('\0');
    std::copy(fitted.begin(), fitted.end(), name.begin());
}

void EncodeFoundFile(const FoundFile& r, std::span<uint8_t, kFoundFileSize> out) {
    StoreLe16(out, off::kDriveLetter, r.driveLetter);
    StoreLe32(out, off::kEngineKind, r.engineKind);
    StoreLe32(out, off::kIsFolder, r.isFolder);
    StoreLe32(out, off::kIsDeleted, r.isDeleted);
    StoreLe32(out, off::kContentOk, r.contentOk);
    StoreLe32(out, off::kRecordNumber, r.recordNumber);
    StoreLe32(out, off::kLocator, r.locator);
    StoreLe32(out, off::kClusterSize, r.clusterSize);
    StoreLe64(out, off::kCreationTime, r.creationTime);
    StoreLe64(out, off::kAccessTime, r.accessTime);
    StoreLe64(out, off::kWriteTime, r.writeTime);
    StoreLe64(out, off::kSize, r.size);
    StoreLe64(out, off::kDataStart, r.dataStart);
    StoreLe64(out, off::kEntrySector, r.entrySector);
    StoreLe64(out, off::kPartitionStart, r.partitionStart);
    std::memcpy(out.data() + off::kName, r.name.data(), kFoundFileNameSize);
}

FoundFileBytes EncodeFoundFile(const FoundFile& record) {
    FoundFileBytes bytes{};
    EncodeFoundFile(record, bytes);
    return bytes;
}

FoundFile DecodeFoundFile(std::span<const uint8_t, kFoundFileSize> in) {
    FoundFile r;
    r.driveLetter = LoadLe16(in, off::kDriveLetter);
    r.engineKind = LoadLe32(in, off::kEngineKind);
    r.isFolder = LoadLe32(in, off::kIsFolder);
    r.isDeleted = LoadLe32(in, off::kIsDeleted);
    r.contentOk = LoadLe32(in, off::kContentOk);
    r.recordNumber = LoadLe32(in, off::kRecordNumber);
    r.locator = LoadLe32(in, off::kLocator);
    r.clusterSize = LoadLe32(in, off::kClusterSize);
    r.creationTime = LoadLe64(in, off::kCreationTime);
    r.accessTime = LoadLe64(in, off::kAccessTime);
    r.writeTime = LoadLe64(in, off::kWriteTime);
    r.size = LoadLe64(in, off::kSize);
    r.dataStart = LoadLe64(in, off::kDataStart);
    r.entrySector = LoadLe64(in, off::kEntrySector);
    r.partitionStart = LoadLe64(in, off::kPartitionStart);
    std::memcpy(r.name.data(), in.data() + off::kName, kFoundFileNameSize);
    // A damaged log may lack the terminating zero; keep the field a C string regardless.
    r.name.back() = '\0';
    return r;
}

}  // namespace torvane
