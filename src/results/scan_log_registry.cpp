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

// std::filesystem treats "/r/3/" and "/r/3" as different paths, the first having an empty last
// component; a lone "/" is kept.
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

ScanLogRegistry::ScanLogRegistry(std::filesystem::path root) : root_(std::move(root)) {
    std::error_code ec;
    // Entries hold absolute folders: a relative one is read as relative to the root.
    if (const std::filesystem::path absolute = std::filesystem::absolute(root_, ec); !ec)
        root_ = absolute;
    Load();
}

void ScanLogRegistry::Reload() {
    contents_ = RegistryContents{};
    Load();
}

void ScanLogRegistry::Load() {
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
    for (ResumeEntry& entry : contents_.entries)
        ResolveLoadedEntry(&entry);
}

void ScanLogRegistry::ResolveLoadedEntry(ResumeEntry* entry) const {
    if (!entry->logFolder.empty() && entry->logFolder.front() != '/')
        entry->logFolder = root_.string() + "/" + entry->logFolder;
    SourceRecord record;
    const ErrorCode read = ReadSourceRecord(WithoutTrailingSlash(entry->logFolder), &record);
    const bool image = !entry->imagePath.empty();
    if (read == err::kFileNotFound || read == err::kPathNotFound) {
        entry->sourceState = entry->imagePath == kImagePathInSourceRecord
                                 ? EntrySource::kDamaged
                                 : EntrySource::kFieldsOnly;
        return;
    }
    const bool consistent =
        read == err::kSuccess && (record.kind == RecordedKind::kImage) == image &&
        record.partitionStart == entry->partitionStart &&
        record.sectorCount == entry->sectorCount &&
        (!image || entry->imagePath == kImagePathInSourceRecord || entry->imagePath == record.name);
    if (!consistent) {
        entry->sourceState = EntrySource::kDamaged;
        return;
    }
    entry->sourceState = EntrySource::kRecorded;
    if (image)
        entry->imagePath = record.name;
    entry->source = std::move(record);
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

// The check keeps the unsigned counter from wrapping at 0; the folder itself is not removed.
void ScanLogRegistry::GiveBackLogFolder() {
    if (contents_.folderCounter > 0)
        contents_.folderCounter -= 1;
}

bool ScanLogRegistry::IsLogFolderOfRoot(std::string_view folder) const {
    const std::filesystem::path candidate = WithoutTrailingSlash(folder).lexically_normal();
    // The last test catches the root in another spelling: with root "/r", "/r/3/.." normalises to
    // "/r/", which is unequal to "/r" but gives "." relative to it.
    return IsWithinFolder(root_, candidate) && candidate != root_.lexically_normal() &&
           candidate.lexically_relative(root_.lexically_normal()) != ".";
}

ErrorCode ScanLogRegistry::DeleteLogFolder(std::string_view folder) {
    auto& entries = contents_.entries;
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const ResumeEntry& e) {
        return SameFolderIgnoringCase(e.logFolder, folder);
    });
    // The entry goes even when the folder is already gone or its removal is refused below. Erasing
    // invalidates the entry's strings, so `folder` must not point into them.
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

// The source's figure, asked for once and only when a comparison needs it.
class ScanLogRegistry::Figure {
  public:
    explicit Figure(const VolumeStateQuery& query) : query_(query) {}
    uint64_t Get() {
        if (!value_)
            value_ = query_ ? query_() : 0;
        return *value_;
    }

  private:
    const VolumeStateQuery& query_;
    std::optional<uint64_t> value_;
};

namespace {

// The size and last-write time (a FILETIME) of an image file.
ErrorCode ExamineImage(const std::string& path, uint64_t* bytes, uint64_t* writeTime) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return SetLastErrorFromErrno(errno);
    *bytes = static_cast<uint64_t>(st.st_size);
    *writeTime = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    return err::kSuccess;
}

// Whether a fields-only image entry names the file `canonical` now: its path is absolute and
// leads there. A relative path was relative to a working folder nobody knows any more.
bool FieldsNameImage(const ResumeEntry& entry, const std::string& canonical) {
    if (entry.imagePath.empty() || entry.imagePath.front() != '/')
        return false;
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(entry.imagePath, ec);
    return !ec && resolved.string() == canonical;
}

bool RecordNamesSource(const SourceRecord& record, const SourceIdentity& source) {
    if (record.kind != source.kind)
        return false;
    if (source.image())
        return record.name == source.name && record.partitionStart == source.partitionStart;
    if (record.partitionStart != source.partitionStart || record.sectorCount != source.sectorCount)
        return false;
    // A serial number follows the disk to another name; without one the name is all there is.
    if (!record.serial.empty() || !source.serial.empty())
        return record.serial == source.serial;
    return record.name == source.name;
}

// Whether `entry` names `source`; `certain` when nothing else could have that name.
bool NamesSource(const ResumeEntry& entry, const SourceIdentity& source, bool* certain) {
    *certain = false;
    switch (entry.sourceState) {
        case EntrySource::kRecorded:
            if (!RecordNamesSource(entry.source, source))
                return false;
            // A disk without a serial number is told from another one of its name only by
            // its content.
            *certain = source.image() || !source.serial.empty();
            return true;
        case EntrySource::kFieldsOnly:
            if (source.image())
                return *certain = entry.partitionStart == source.partitionStart &&
                                  FieldsNameImage(entry, source.name);
            return entry.imagePath.empty() && entry.diskNumber == source.diskNumber &&
                   entry.partitionStart == source.partitionStart &&
                   entry.sectorCount == source.sectorCount;
        case EntrySource::kDamaged: break;
    }
    return false;
}

}  // namespace

ScanLogRegistry::Candidate ScanLogRegistry::FindCandidate(const SourceIdentity& source,
                                                          std::string_view folder) const {
    Candidate certain;
    Candidate likely;
    const auto& entries = contents_.entries;
    for (size_t i = 0; i < entries.size() && source.known(); ++i) {
        bool sure = false;
        if (!NamesSource(entries[i], source, &sure))
            continue;
        // The entry a scan registered in its own folder is that scan's.
        if (!folder.empty() && SameFolderIgnoringCase(entries[i].logFolder, folder))
            return {i, true};
        Candidate& kind = sure ? certain : likely;
        if (!kind.index)
            kind = {i, sure};
    }
    return certain.index ? certain : likely;
}

ScanLogRegistry::State ScanLogRegistry::StateOf(const ResumeEntry& entry,
                                                const SourceIdentity& source,
                                                Figure& figure) const {
    const bool recorded = entry.sourceState == EntrySource::kRecorded;
    if (source.image()) {
        uint64_t bytes = 0;
        uint64_t writeTime = 0;
        if (ExamineImage(source.name, &bytes, &writeTime) != err::kSuccess)
            return State::kUnknown;
        if (writeTime != entry.imageWriteTime || entry.sectorCount != source.sectorCount ||
            (recorded && entry.source.bytes != bytes))
            return State::kChanged;
        if (!recorded || entry.source.fingerprint == 0)
            return State::kSame;
        const uint64_t now = figure.Get();
        if (now == 0)
            return State::kUnknown;
        return now == entry.source.fingerprint ? State::kSame : State::kChanged;
    }
    const uint64_t now = figure.Get();
    if (now == 0)
        return State::kUnknown;
    if (now != entry.volumeFreeBytes || (recorded && entry.source.bytes != source.diskBytes))
        return State::kChanged;
    return State::kSame;
}

ScanLogRegistry::Lookup ScanLogRegistry::Resolve(const SourceIdentity& source,
                                                 const Candidate& candidate, Figure& figure,
                                                 ResumeEntry* out) {
    matched_ = false;
    matchedFolder_.clear();
    if (!candidate.index)
        return Lookup::kAbsent;
    const ResumeEntry& entry = contents_.entries[*candidate.index];
    if (!IsLogFolderOfRoot(entry.logFolder)) {
        // A damaged entry: it goes, and the folder it names stays where it is.
        const std::string folder = entry.logFolder;
        static_cast<void>(DeleteLogFolder(folder));
        return Lookup::kStale;
    }
    switch (StateOf(entry, source, figure)) {
        case State::kUnknown: return Lookup::kUnknown;
        case State::kChanged: {
            // Only an entry known to be this source's goes with its folder: a disk entry of the
            // same number may well be another disk's. A folder that cannot be deleted is only
            // left over: nothing names it any more, and StartNewLogFolder clears a folder of its
            // number before using it again.
            if (!candidate.own)
                return Lookup::kAbsent;
            const std::string folder = entry.logFolder;
            static_cast<void>(DeleteLogFolder(folder));
            return Lookup::kStale;
        }
        case State::kSame: break;
    }
    matched_ = true;
    matchedFolder_ = entry.logFolder;
    if (out != nullptr)
        *out = entry;
    return Lookup::kFound;
}

bool ScanLogRegistry::FindEntry(const SourceIdentity& source, const VolumeStateQuery& volumeState,
                                ResumeEntry* out) {
    Figure figure(volumeState);
    return Resolve(source, FindCandidate(source), figure, out) == Lookup::kFound;
}

bool ScanLogRegistry::OwnEntryUnchanged(const SourceIdentity& source,
                                        const VolumeStateQuery& volumeState,
                                        std::string_view logFolder) {
    const Candidate candidate = FindCandidate(source, logFolder);
    if (!candidate.index || !candidate.own)
        return true;
    Figure figure(volumeState);
    return StateOf(contents_.entries[*candidate.index], source, figure) == State::kSame;
}

ErrorCode ScanLogRegistry::RecordDeepScan(const SourceIdentity& source,
                                          const VolumeStateQuery& volumeState,
                                          const SweepState& sweep, std::string_view logFolder) {
    if (!source.known())
        return err::kInvalidParameter;
    if (!IsLogFolderOfRoot(logFolder))
        return err::kAccessDenied;
    Figure figure(volumeState);
    ResumeEntry fresh;
    fresh.diskNumber = source.diskNumber;
    fresh.partitionStart = source.partitionStart;
    fresh.sectorCount = source.sectorCount;
    fresh.sweep = sweep;
    fresh.logFolder = logFolder;
    fresh.sourceState = EntrySource::kRecorded;
    fresh.source.kind = source.kind;
    fresh.source.partitionStart = source.partitionStart;
    fresh.source.sectorCount = source.sectorCount;
    fresh.source.name = source.name;
    fresh.source.serial = source.serial;
    if (source.image()) {
        if (const ErrorCode code =
                ExamineImage(source.name, &fresh.source.bytes, &fresh.imageWriteTime))
            return code;
        fresh.imagePath = source.name;
        fresh.source.fingerprint = figure.Get();
    } else {
        fresh.volumeFreeBytes = figure.Get();
        fresh.source.bytes = source.diskBytes;
    }
    ResumeEntry stored;
    if (const ErrorCode code = StoredEntry(fresh, &stored))
        return code;
    std::array<uint8_t, kResumeEntrySize> check{};
    if (const ErrorCode code = EncodeResumeEntry(stored, check))
        return code;

    const Candidate candidate = FindCandidate(source, logFolder);
    const Lookup lookup = Resolve(source, candidate, figure, nullptr);
    if (lookup == Lookup::kFound) {
        ResumeEntry& entry = contents_.entries[*candidate.index];
        if (entry.sourceState == EntrySource::kRecorded) {
            // The entry the lookup found: only its sweep state, and the disk's number now.
            entry.sweep = sweep;
            entry.diskNumber = source.diskNumber;
        } else {
            // An entry without a companion gets one, and keeps its folder.
            fresh.logFolder = entry.logFolder;
            if (const ErrorCode code =
                    WriteSourceRecord(WithoutTrailingSlash(fresh.logFolder), fresh.source))
                return code;
            entry = fresh;
        }
    } else {
        if (const ErrorCode code = WriteSourceRecord(WithoutTrailingSlash(logFolder), fresh.source))
            return code;
        if (lookup == Lookup::kUnknown && candidate.own) {
            // Its state could not be told (an unknown figure): start the entry over.
            contents_.entries[*candidate.index] = fresh;
        } else {
            contents_.entries.push_back(fresh);
        }
    }
    return SaveRegistry();
}

ErrorCode ScanLogRegistry::StoredEntry(const ResumeEntry& entry, ResumeEntry* stored) const {
    *stored = entry;
    if (!FitsResumePath(entry.logFolder)) {
        const std::filesystem::path relative = WithoutTrailingSlash(entry.logFolder)
                                                   .lexically_normal()
                                                   .lexically_relative(root_.lexically_normal());
        const std::string text = relative.string();
        if (text.empty() || text == "." || text.starts_with(".."))
            return err::kFilenameTooLong;
        stored->logFolder = text + "/";
    }
    if (entry.sourceState == EntrySource::kRecorded && !entry.imagePath.empty() &&
        !FitsResumePath(entry.imagePath))
        stored->imagePath = kImagePathInSourceRecord;
    return err::kSuccess;
}

ErrorCode ScanLogRegistry::SaveRegistry() {
    RegistryContents stored;
    stored.folderCounter = contents_.folderCounter;
    stored.entries.resize(contents_.entries.size());
    for (size_t i = 0; i < contents_.entries.size(); ++i) {
        if (const ErrorCode code = StoredEntry(contents_.entries[i], &stored.entries[i]))
            return code;
    }
    std::vector<uint8_t> bytes;
    if (const ErrorCode code = EncodeRegistry(stored, &bytes))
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

// Returns a bare file name, or "" when nothing fits or the folder cannot be opened. `prefix` may
// occur anywhere in the name, not just at its start.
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
        // Directory order is unspecified; taking the smallest name makes the answer independent of
        // it. The comparison is by character, so "a_10" comes before "a_2".
        if (best.empty() || name < best)
            best = name;
    }
    return best;
}

}  // namespace torvane
