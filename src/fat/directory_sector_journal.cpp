#include "fat/directory_sector_journal.h"

#include <algorithm>
#include <array>

#include "platform/binary.h"
#include "results/record_reader.h"

namespace torvane {
namespace {

constexpr std::string_view kMagic = "TVDSJ001";
constexpr size_t kEntrySize = 8;
constexpr uint64_t kFolderStartBit = uint64_t{1} << 63;
// Entries buffered before they are written; read back in chunks of the same size.
constexpr size_t kChunkBytes = 64 * 1024;

std::span<const uint8_t> MagicBytes() {
    return {reinterpret_cast<const uint8_t*>(kMagic.data()), kMagic.size()};
}

}  // namespace

ErrorCode DirectorySectorJournal::Create(const std::filesystem::path& folder) {
    Close();
    FileHandle file;
    if (const ErrorCode code =
            FileHandle::OpenReadWrite(folder / kDirectorySectorJournalName, &file, 0600))
        return code;
    if (const ErrorCode code = file.Truncate(0))
        return code;
    if (const ErrorCode code = WriteAt(file, 0, MagicBytes()))
        return code;
    file_ = std::move(file);
    size_ = kMagic.size();
    return err::kSuccess;
}

bool HasDirectorySectorJournal(const std::filesystem::path& folder) {
    FileHandle file;
    std::array<uint8_t, kMagic.size()> magic{};
    size_t got = 0;
    return FileHandle::OpenReadOnly(folder / kDirectorySectorJournalName, &file) == err::kSuccess &&
           file.ReadAt(0, magic, &got) == err::kSuccess && got == magic.size() &&
           std::equal(magic.begin(), magic.end(), kMagic.begin());
}

ErrorCode DirectorySectorJournal::Resume(const std::filesystem::path& folder, uint64_t endSector,
                                         const std::function<void(const JournalEntry&)>& visit) {
    Close();
    FileHandle file;
    uint64_t size = 0;
    if (FileHandle::OpenReadWrite(folder / kDirectorySectorJournalName, &file, 0600) !=
            err::kSuccess ||
        file.Size(&size) != err::kSuccess)
        return err::kFileNotFound;
    std::array<uint8_t, kMagic.size()> magic{};
    size_t got = 0;
    if (size < kMagic.size() || file.ReadAt(0, magic, &got) != err::kSuccess ||
        got != magic.size() || !std::equal(magic.begin(), magic.end(), kMagic.begin()))
        return err::kFileNotFound;

    // A torn last entry, or one at or past the end, ends what is kept.
    uint64_t kept = kMagic.size();
    std::vector<uint8_t> chunk(kChunkBytes);
    bool ended = false;
    while (!ended && kept + kEntrySize <= size) {
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(chunk.size(), (size - kept) / kEntrySize * kEntrySize));
        if (const ErrorCode code = file.ReadAt(kept, std::span(chunk).first(want), &got))
            return code;
        if (got < kEntrySize)
            break;
        for (size_t at = 0; at + kEntrySize <= got; at += kEntrySize) {
            const uint64_t value = LoadLe64(chunk, at);
            const JournalEntry entry{value & ~kFolderStartBit, (value & kFolderStartBit) != 0};
            if (entry.sector >= endSector) {
                ended = true;
                break;
            }
            visit(entry);
            kept += kEntrySize;
        }
    }
    if (const ErrorCode code = file.Truncate(kept))
        return code;
    file_ = std::move(file);
    size_ = kept;
    return err::kSuccess;
}

void DirectorySectorJournal::Close() {
    file_ = FileHandle();
    buffer_.clear();
    size_ = 0;
    failed_ = err::kSuccess;
}

void DirectorySectorJournal::Append(const JournalEntry& entry) {
    // After a failed write nothing more is kept: the next checkpoint fails with it.
    if (!file_.IsOpen() || failed_ != err::kSuccess)
        return;
    const size_t at = buffer_.size();
    buffer_.resize(at + kEntrySize);
    static_cast<void>(
        StoreLe64(buffer_, at, entry.sector | (entry.folderStart ? kFolderStartBit : 0)));
    if (buffer_.size() >= kChunkBytes)
        failed_ = WriteBuffer();
}

ErrorCode DirectorySectorJournal::WriteBuffer() {
    if (buffer_.empty())
        return err::kSuccess;
    if (const ErrorCode code = WriteAt(file_, size_, buffer_))
        return code;
    size_ += buffer_.size();
    buffer_.clear();
    return err::kSuccess;
}

ErrorCode DirectorySectorJournal::Sync() {
    if (!file_.IsOpen())
        return err::kSuccess;
    if (failed_ == err::kSuccess)
        failed_ = WriteBuffer();
    if (failed_ != err::kSuccess)
        return failed_;
    return file_.Flush();
}

}  // namespace torvane
