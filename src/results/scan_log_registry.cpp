#include "results/scan_log_registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "platform/file_handle.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/time.h"
#include "results/record_reader.h"

namespace torvane {

namespace {

constexpr const char* kRegistryName = "config";
constexpr const char* kRegistryTempName = "config.tmp";

ErrorCode FromErrorCode(const std::error_code& ec) {
    return ec ? ErrorFromErrno(ec.value()) : err::kSuccess;
}

bool SameFolderIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

std::filesystem::path WithoutTrailingSlash(std::string_view folder) {
    std::string text(folder);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Makes sure a rename into `folder` survives a crash. A folder that cannot be synced (some file
// systems refuse it) still holds the renamed file: only its durability across a power loss is
// weaker.
void SyncFolder(const std::filesystem::path& folder) {
    FileHandle handle;
    if (FileHandle::OpenReadOnly(folder, &handle) == err::kSuccess)
        static_cast<void>(handle.Flush());
}

}  // namespace

bool FileWriteTime(const std::filesystem::path& path, uint64_t* fileTime) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // The code stays behind as the last error, where the callers of a false look for it.
        static_cast<void>(SetLastErrorFromErrno(errno));
        return false;
    }
    *fileTime = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    return true;
}

ScanLogRegistry::ScanLogRegistry(std::filesystem::path root) : root_(std::move(root)) {
    std::error_code ec;
    const std::filesystem::path config = root_ / kRegistryName;
    const std::filesystem::path temp = root_ / kRegistryTempName;
    // A save interrupted before its rename leaves only config.tmp behind.
    if (!std::filesystem::exists(config, ec) && std::filesystem::exists(temp, ec))
        std::filesystem::rename(temp, config, ec);

    FileHandle file;
    uint64_t size = 0;
    if (FileHandle::OpenReadOnly(config, &file) != err::kSuccess || file.Size(&size) != 0)
        return;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(file, size, &bytes) != err::kSuccess)
        return;
    contents_ = ParseRegistry(bytes);
}

ScanLogRegistry& ScanLogRegistry::Registry() {
    static ScanLogRegistry registry([] {
        std::filesystem::path root;
        if (EnsureScanLogRoot(&root) != err::kSuccess)
            root = ScanLogRoot();
        return root;
    }());
    return registry;
}

std::string ScanLogRegistry::CurrentLogFolder() const {
    if (matched_)
        return matchedFolder_;
    return root_.string() + "/" + std::to_string(contents_.folderCounter) + "/";
}

ErrorCode ScanLogRegistry::StartNewLogFolder() {
    contents_.folderCounter += 1;
    matched_ = false;
    matchedFolder_.clear();
    return DeleteLogFolder(CurrentLogFolder());
}

void ScanLogRegistry::GiveBackLogFolder() {
    if (contents_.folderCounter > 0)
        contents_.folderCounter -= 1;
}

bool ScanLogRegistry::IsLogFolderOfRoot(std::string_view folder) const {
    const std::filesystem::path candidate = WithoutTrailingSlash(folder).lexically_normal();
    return IsWithinFolder(root_, candidate) && candidate != root_.lexically_normal() &&
           candidate.lexically_relative(root_.lexically_normal()) != ".";
}

ErrorCode ScanLogRegistry::DeleteLogFolder(std::string_view folder) {
    auto& entries = contents_.entries;
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const ResumeEntry& e) {
        return SameFolderIgnoringCase(e.logFolder, folder);
    });
    if (entry != entries.end())
        entries.erase(entry);

    std::error_code ec;
    const std::filesystem::path path = WithoutTrailingSlash(folder);
    if (folder.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return err::kSuccess;
    // A damaged registry must never make us delete anything outside our own folders.
    if (!IsLogFolderOfRoot(folder))
        return err::kAccessDenied;
    std::filesystem::remove_all(path, ec);
    return FromErrorCode(ec);
}

std::optional<size_t> ScanLogRegistry::FindDisk(uint32_t diskNumber, uint64_t partitionStart,
                                                uint64_t sectorCount) const {
    const auto& entries = contents_.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].diskNumber == diskNumber && entries[i].partitionStart == partitionStart &&
            entries[i].sectorCount == sectorCount) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> ScanLogRegistry::FindImage(std::string_view imagePath) const {
    const auto& entries = contents_.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].imagePath == imagePath)
            return i;
    }
    return std::nullopt;
}

ScanLogRegistry::Lookup ScanLogRegistry::Resolve(std::optional<size_t> index, uint64_t figure,
                                                 bool figureKnown, ResumeEntry* out) {
    matched_ = false;
    matchedFolder_.clear();
    if (!index)
        return Lookup::kAbsent;
    if (!figureKnown || figure == 0)
        return Lookup::kUnknown;
    const ResumeEntry& entry = contents_.entries[*index];
    const bool image = !entry.imagePath.empty();
    const uint64_t registered = image ? entry.imageWriteTime : entry.volumeFreeBytes;
    if (registered != figure || !IsLogFolderOfRoot(entry.logFolder)) {
        // The entry goes either way. A folder that cannot be deleted (or lies outside the root)
        // is only left over: nothing names it any more, and StartNewLogFolder clears a folder
        // of its number before using it again.
        const std::string folder = entry.logFolder;
        static_cast<void>(DeleteLogFolder(folder));
        return Lookup::kStale;
    }
    matched_ = true;
    matchedFolder_ = entry.logFolder;
    if (out != nullptr)
        *out = entry;
    return Lookup::kFound;
}

bool ScanLogRegistry::FindDiskEntry(uint32_t diskNumber, uint64_t partitionStart,
                                    uint64_t sectorCount, const VolumeStateQuery& volumeState,
                                    ResumeEntry* out) {
    const std::optional<size_t> index = FindDisk(diskNumber, partitionStart, sectorCount);
    const uint64_t figure = index && volumeState ? volumeState() : 0;
    return Resolve(index, figure, figure != 0, out) == Lookup::kFound;
}

bool ScanLogRegistry::FindImageEntry(std::string_view imagePath, ResumeEntry* out) {
    const std::optional<size_t> index = FindImage(imagePath);
    uint64_t writeTime = 0;
    const bool known = index && FileWriteTime(std::string(imagePath), &writeTime);
    return Resolve(index, writeTime, known, out) == Lookup::kFound;
}

ErrorCode ScanLogRegistry::RecordDeepScan(const VolumeStateQuery& volumeState, uint32_t diskNumber,
                                          uint64_t partitionStart, uint64_t sectorCount,
                                          const SweepState& sweep, std::string_view logFolder,
                                          std::string_view imagePath) {
    ResumeEntry fresh;
    fresh.diskNumber = diskNumber;
    fresh.partitionStart = partitionStart;
    fresh.sectorCount = sectorCount;
    fresh.sweep = sweep;
    fresh.logFolder = logFolder;
    fresh.imagePath = imagePath;
    std::array<uint8_t, kResumeEntrySize> check{};
    if (const ErrorCode code = EncodeResumeEntry(fresh, check))
        return code;

    const bool image = !imagePath.empty();
    if (image) {
        if (!FileWriteTime(std::string(imagePath), &fresh.imageWriteTime))
            return GetLastError();
        Resolve(FindImage(imagePath), fresh.imageWriteTime, true, nullptr);
    } else {
        fresh.volumeFreeBytes = volumeState ? volumeState() : 0;
        Resolve(FindDisk(diskNumber, partitionStart, sectorCount), fresh.volumeFreeBytes,
                fresh.volumeFreeBytes != 0, nullptr);
    }
    if (matched_) {
        // The entry matched, so it is the one the lookup found: update its sweep state only.
        const auto index =
            image ? FindImage(imagePath) : FindDisk(diskNumber, partitionStart, sectorCount);
        contents_.entries[*index].sweep = sweep;
    } else if (const auto index = image ? FindImage(imagePath)
                                        : FindDisk(diskNumber, partitionStart, sectorCount)) {
        // Its state could not be told (an unknown figure): start the entry over.
        contents_.entries[*index] = fresh;
    } else {
        contents_.entries.push_back(fresh);
    }
    return SaveRegistry();
}

ErrorCode ScanLogRegistry::SaveRegistry() {
    std::vector<uint8_t> bytes;
    if (const ErrorCode code = EncodeRegistry(contents_, &bytes))
        return code;
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    if (ec)
        return FromErrorCode(ec);

    const std::filesystem::path temp = root_ / kRegistryTempName;
    FileHandle file;
    if (const ErrorCode code = FileHandle::OpenReadWrite(temp, &file, 0600))
        return code;
    ErrorCode code = file.Truncate(0);
    if (code == err::kSuccess)
        code = file.Write(bytes);
    if (code == err::kSuccess)
        code = file.Flush();
    file.Close();
    if (code != err::kSuccess) {
        std::filesystem::remove(temp, ec);
        return code;
    }
    std::filesystem::rename(temp, root_ / kRegistryName, ec);
    if (ec)
        return FromErrorCode(ec);
    SyncFolder(root_);
    return err::kSuccess;
}

std::string FindLogFile(std::string_view prefix, const std::filesystem::path& folder) {
    std::error_code ec;
    std::string best;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.find(prefix) == std::string::npos)
            continue;
        if (name.ends_with("_Relation") || name.ends_with("_DirInfo"))
            continue;
        if (!it->is_regular_file(ec))
            continue;
        if (best.empty() || name < best)
            best = name;
    }
    return best;
}

}  // namespace torvane
