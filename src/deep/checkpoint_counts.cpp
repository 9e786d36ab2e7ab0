#include "deep/checkpoint_counts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/binary.h"
#include "platform/file_handle.h"
#include "results/record_reader.h"

namespace torvane {

namespace {

constexpr std::string_view kMagic = "TVCKPT01";
constexpr size_t kEntrySize = 64;
constexpr size_t kKeptEntries = 2;

std::vector<CheckpointCounts> ReadCheckpointFile(const std::filesystem::path& path, bool* found) {
    FileHandle file;
    uint64_t size = 0;
    *found =
        FileHandle::OpenReadOnly(path, &file) == err::kSuccess && file.Size(&size) == err::kSuccess;
    std::vector<uint8_t> bytes;
    // Anything larger is not a file of ours.
    if (!*found || size > kMagic.size() + kKeptEntries * kEntrySize ||
        ReadWholeFile(file, size, &bytes) != err::kSuccess)
        return {};
    return ParseCheckpoints(bytes);
}

}  // namespace

std::vector<uint8_t> EncodeCheckpoints(std::span<const CheckpointCounts> newestFirst) {
    std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
    for (const CheckpointCounts& c :
         newestFirst.first(std::min(newestFirst.size(), kKeptEntries))) {
        const std::array<uint64_t, 8> fields = {
            c.sweep.extentStart, c.sweep.extentLength, c.sweep.extentDone, c.sweep.sectorsDone,
            c.sweep.itemsFound,  c.fatRecords,         c.ntfsRecords,      c.carvedRecords};
        const size_t at = bytes.size();
        bytes.resize(at + kEntrySize);
        for (size_t i = 0; i < fields.size(); ++i)
            static_cast<void>(StoreLe64(bytes, at + i * 8, fields[i]));
    }
    return bytes;
}

std::vector<CheckpointCounts> ParseCheckpoints(std::span<const uint8_t> bytes) {
    std::vector<CheckpointCounts> entries;
    if (bytes.size() < kMagic.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
        return entries;
    for (size_t at = kMagic.size(); Fits(bytes, at, kEntrySize); at += kEntrySize) {
        CheckpointCounts c;
        c.sweep.extentStart = LoadLe64(bytes, at);
        c.sweep.extentLength = LoadLe64(bytes, at + 8);
        c.sweep.extentDone = LoadLe64(bytes, at + 16);
        c.sweep.sectorsDone = LoadLe64(bytes, at + 24);
        c.sweep.itemsFound = LoadLe64(bytes, at + 32);
        c.fatRecords = LoadLe64(bytes, at + 40);
        c.ntfsRecords = LoadLe64(bytes, at + 48);
        c.carvedRecords = LoadLe64(bytes, at + 56);
        entries.push_back(c);
    }
    return entries;
}

ErrorCode WriteCheckpoint(const std::filesystem::path& folder, const CheckpointCounts& latest) {
    const std::filesystem::path path = folder / kCheckpointFileName;
    bool found = false;
    std::vector<CheckpointCounts> entries = ReadCheckpointFile(path, &found);
    entries.insert(entries.begin(), latest);
    const std::vector<uint8_t> bytes = EncodeCheckpoints(entries);

    const std::filesystem::path temp = path.string() + ".tmp";
    FileHandle file;
    if (const ErrorCode code = FileHandle::OpenReadWrite(temp, &file, 0600))
        return code;
    if (const ErrorCode code = file.Truncate(0))
        return code;
    if (const ErrorCode code = WriteAt(file, 0, bytes))
        return code;
    if (const ErrorCode code = file.Flush())
        return code;
    file = FileHandle();
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        return ErrorFromErrno(ec.value());
    // The rename, and the logs created in the folder, survive a power cut.
    FileHandle folderHandle;
    if (FileHandle::OpenReadOnly(folder, &folderHandle) == err::kSuccess)
        static_cast<void>(folderHandle.Flush());
    return err::kSuccess;
}

std::optional<CheckpointCounts> FindCheckpoint(const std::filesystem::path& folder,
                                               const SweepState& sweep, bool* fileFound) {
    for (const CheckpointCounts& c : ReadCheckpointFile(folder / kCheckpointFileName, fileFound)) {
        if (c.sweep == sweep)
            return c;
    }
    return std::nullopt;
}

}  // namespace torvane
