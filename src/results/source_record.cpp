#include "results/source_record.h"

#include <cstring>

#include "platform/binary.h"
#include "platform/file_handle.h"
#include "results/record_reader.h"

namespace torvane {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'S', 'O', 'U', 'R', 'C', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kMaxRecordBytes =
    kSourceRecordHeaderSize + kMaxSourceNameBytes + kMaxSourceSerialBytes;

}  // namespace

std::vector<uint8_t> EncodeSourceRecord(const SourceRecord& record) {
    std::vector<uint8_t> bytes(kSourceRecordHeaderSize + record.name.size() + record.serial.size());
    std::memcpy(bytes.data(), kMagic, sizeof(kMagic));
    StoreLe32(bytes, 8, kVersion);
    StoreLe32(bytes, 12, static_cast<uint32_t>(record.kind));
    StoreLe64(bytes, 16, record.partitionStart);
    StoreLe64(bytes, 24, record.sectorCount);
    StoreLe64(bytes, 32, record.bytes);
    StoreLe64(bytes, 40, record.fingerprint);
    StoreLe32(bytes, 48, static_cast<uint32_t>(record.name.size()));
    StoreLe32(bytes, 52, static_cast<uint32_t>(record.serial.size()));
    std::memcpy(bytes.data() + kSourceRecordHeaderSize, record.name.data(), record.name.size());
    std::memcpy(bytes.data() + kSourceRecordHeaderSize + record.name.size(), record.serial.data(),
                record.serial.size());
    return bytes;
}

std::optional<SourceRecord> ParseSourceRecord(std::span<const uint8_t> bytes) {
    if (!Fits(bytes, 0, kSourceRecordHeaderSize) ||
        std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 || LoadLe32(bytes, 8) != kVersion)
        return std::nullopt;
    const uint32_t kind = LoadLe32(bytes, 12);
    if (kind != static_cast<uint32_t>(RecordedKind::kImage) &&
        kind != static_cast<uint32_t>(RecordedKind::kDisk))
        return std::nullopt;
    const size_t nameBytes = LoadLe32(bytes, 48);
    const size_t serialBytes = LoadLe32(bytes, 52);
    if (nameBytes == 0 || nameBytes > kMaxSourceNameBytes || serialBytes > kMaxSourceSerialBytes ||
        bytes.size() != kSourceRecordHeaderSize + nameBytes + serialBytes)
        return std::nullopt;
    SourceRecord record;
    record.kind = static_cast<RecordedKind>(kind);
    record.partitionStart = LoadLe64(bytes, 16);
    record.sectorCount = LoadLe64(bytes, 24);
    record.bytes = LoadLe64(bytes, 32);
    record.fingerprint = LoadLe64(bytes, 40);
    const auto* text = reinterpret_cast<const char*>(bytes.data() + kSourceRecordHeaderSize);
    record.name.assign(text, nameBytes);
    record.serial.assign(text + nameBytes, serialBytes);
    return record;
}

ErrorCode WriteSourceRecord(const std::filesystem::path& folder, const SourceRecord& record) {
    if (record.name.empty() || record.name.size() > kMaxSourceNameBytes ||
        record.serial.size() > kMaxSourceSerialBytes)
        return err::kInvalidParameter;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return ErrorFromErrno(ec.value());
    FileHandle file;
    if (const ErrorCode code = FileHandle::OpenReadWrite(folder / kSourceRecordName, &file, 0600))
        return code;
    ErrorCode code = file.Truncate(0);
    if (code == err::kSuccess)
        code = file.Write(EncodeSourceRecord(record));
    if (code == err::kSuccess)
        code = file.Flush();
    return code;
}

ErrorCode ReadSourceRecord(const std::filesystem::path& folder, SourceRecord* out) {
    FileHandle file;
    if (const ErrorCode code = FileHandle::OpenReadOnly(folder / kSourceRecordName, &file))
        return code;
    uint64_t size = 0;
    if (const ErrorCode code = file.Size(&size))
        return code;
    if (size > kMaxRecordBytes)
        return err::kInvalidParameter;
    std::vector<uint8_t> bytes;
    if (const ErrorCode code = ReadWholeFile(file, size, &bytes))
        return code;
    const std::optional<SourceRecord> record = ParseSourceRecord(bytes);
    if (!record)
        return err::kInvalidParameter;
    *out = *record;
    return err::kSuccess;
}

}  // namespace torvane
