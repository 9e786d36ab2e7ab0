// ResultStore: the disk-backed store of one engine's found files.
//
// A store is one scan log in the current log folder: the main file of 346-byte `FoundFile`
// records, the "_Relation" text that hangs the records into a folder tree and the "_DirInfo"
// names of the folders. Records go to disk through a 200-record append buffer and are read back
// by number at (n - 1) * 346, so a scan of millions of entries costs memory only for the relation
// map, the folder names and small indexes. A reopened log continues its numbering after the
// records already in it.
//
// A store is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "platform/file_handle.h"
#include "results/directory_info.h"
#include "results/main_file_index.h"
#include "results/relation.h"

namespace torvane {

class ScanLogRegistry;

// Called for each record a type search takes, in file order, with its 1-based number.
using TypeSearchVisitor = std::function<void(uint32_t recordNumber, const FoundFile& record)>;

inline constexpr size_t kAppendBufferRecords = 200;
inline constexpr size_t kAppendBufferBytes = kAppendBufferRecords * kFoundFileSize;  // 69200
// From this main-file size on, a type search no longer takes files of unknown types.
inline constexpr uint64_t kOtherTypesSizeLimit = 128ULL << 20;
// Longest filter text a type search looks at.
inline constexpr size_t kTypeFilterLimit = 4095;

inline constexpr std::string_view kRelationSuffix = "_Relation";
inline constexpr std::string_view kDirInfoSuffix = "_DirInfo";

class ResultStore {
  public:
    // Logs are opened in `registry.CurrentLogFolder()`.
    explicit ResultStore(ScanLogRegistry& registry);
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Opens (creating when missing) the log `logName` in the current log folder, reading back its
    // relation and folder names; new records continue after the whole records already there.
    // A store that was open is closed first. err::kNotEnoughMemory when the append buffer cannot be
    // had (the store then opens but takes no records); err::kInvalidName for a name that is not a
    // plain file name.
    ErrorCode OpenStore(std::string_view logName);
    bool IsOpen() const { return main_.IsOpen(); }

    // The next 346-byte record slot; the caller fills every field it needs and stores the new
    // StoredCount() as its `recordNumber`. Empty when the store cannot take records.
    std::span<uint8_t, std::dynamic_extent> NextSlot();
    // NextSlot for a whole record: sets its `recordNumber`, stores it. err::kNotEnoughMemory when
    // no slot is free.
    ErrorCode Append(FoundFile* record);

    // Hangs record `childRecordNumber` under `parent`; a folder name (folders only) also adds a
    // directory-info entry {childLocator, childRecordNumber, name}.
    void Relate(RelationKey parent, int32_t childRecordNumber, uint32_t childLocator,
                std::optional<std::string_view> folderName = std::nullopt);

    // Writes pending records, then the relation and directory-info files when they changed.
    // Returns the first error. A buffer spill that failed lost its records to the log: every
    // later flush returns its error, until the store is closed.
    ErrorCode FlushStore();
    // FlushStore, then makes the main, relation and directory-info files durable (fsync), so
    // that a position registered after it never names records a power cut could take back.
    ErrorCode SyncStore();
    // Cuts the log back to its first `records` records: the main file ends after them, and the
    // relation and folder names keep only entries of those records. For a log reopened to go on
    // from a checkpoint that registered this many records; the result is made durable.
    // err::kInvalidParameter when the log holds fewer records or has records in its buffer.
    ErrorCode CutBack(uint64_t records);

    // The queries below flush first. A failed flush does not stop them: they answer from what
    // the log holds and return the flush's error.

    // The records directly in folder `key` (0 = the root, the smallest key), in listing order.
    // Pictures whose content check failed are left out. A read error ends the walk and is
    // returned with the records gathered so far.
    ErrorCode ListFolder(RelationKey key, std::vector<FoundFile>* out);
    // Files (not folders) in folder `key` and every folder below it; hidden pictures count.
    ErrorCode CountFolderFiles(RelationKey key, uint64_t* count);
    // The folder records above `record`, nearest first, without the root. err::kInvalidParameter
    // for no record, or when a folder named by the relation is found nowhere.
    ErrorCode FolderChain(const FoundFile* record, std::vector<FoundFile>* out);
    // File records whose type is in `filter` ("*.bmp|*.jpg", possibly with "*.other" for files
    // of no known type), in listing order. Returns 0, a read error or the non-zero value of the
    // find callback (the search then ends with what it gathered); err::kNotEnoughMemory, with
    // nothing, when memory runs out. The main file is read and examined on this thread and one
    // helper; the callback is only called on this thread.
    ErrorCode SelectByType(std::string_view filter, std::vector<FoundFile>* out);
    // The same search without copies: every taken record is handed to `visit`, in file order,
    // on this thread. Returns as SelectByType; err::kNotEnoughMemory when `visit` or the reader ran
    // out of memory.
    ErrorCode VisitByType(std::string_view filter, const TypeSearchVisitor& visit);
    // The records with the given 1-based numbers, in that order (see ReadRecordsByNumber): a
    // number the main file does not hold ends the read with err::kReadFault.
    ErrorCode ReadRecords(std::span<const uint32_t> numbers, std::vector<FoundFile>* out);
    uint64_t StoredCount() const { return static_cast<uint64_t>(recordCount_); }

    // Flushes and releases everything; the files stay on disk as the scan log. The flush's
    // result is lost here: flush first where the log must be complete.
    void CloseStore();

    // Progress of SelectByType: called with `user`, the percentage read and 0.
    void SetFindCallback(PercentCallback callback, void* user);

    const std::filesystem::path& MainPath() const { return mainPath_; }
    const RelationMap& Relations() const { return relations_; }
    const std::vector<DirectoryInfo>& DirectoryInfos() const { return directoryInfo_; }

  private:
    ErrorCode WalkByType(std::string_view filter, uint64_t fileSize,
                         const TypeSearchVisitor& visit);
    ErrorCode SpillBuffer();
    void ReserveAhead(uint64_t end);
    void ReleaseReservation();
    std::optional<RelationKey> ResolveKey(RelationKey key) const;
    std::optional<RelationKey> ParentKeyOf(int32_t recordNumber);
    void BuildParentIndex();
    const DirectoryInfo* FindDirectoryInfo(uint32_t folderId);
    ErrorCode ReadRecord(uint32_t recordNumber, FoundFile* out);

    ScanLogRegistry& registry_;
    std::filesystem::path mainPath_;
    std::filesystem::path relationPath_;
    std::filesystem::path dirInfoPath_;
    FileHandle main_;
    FileHandle relationFile_;
    FileHandle dirInfoFile_;

    int32_t recordCount_ = 0;
    // Records whose place in the main file has been written (or attempted, see SpillBuffer).
    uint64_t recordsOnDisk_ = 0;
    std::vector<uint8_t> buffer_;
    size_t bufferUsed_ = 0;
    ErrorCode spillError_ = err::kSuccess;
    // Space of the main file reserved past its end (see ReserveAhead).
    uint64_t reservedTo_ = 0;
    bool reserveWorks_ = true;

    RelationMap relations_;
    // The entry of the last Relate: engines relate the records of one folder one after another.
    RelationMap::iterator lastRelated_;
    bool lastRelatedValid_ = false;
    std::vector<DirectoryInfo> directoryInfo_;
    bool relationsChanged_ = false;
    bool dirInfoChanged_ = false;
    PercentCallback findCallback_ = nullptr;
    void* findUser_ = nullptr;

    // Built on first use and kept current afterwards.
    MainFileIndex mainIndex_;
    bool parentIndexBuilt_ = false;
    std::vector<RelationKey> parentIndex_;  // record number -> smallest key listing it
    bool dirInfoIndexBuilt_ = false;
    std::unordered_map<uint32_t, size_t> dirInfoById_;  // folder id -> first entry
};

// The folder path a chain gives, from the root down, each name followed by "/": "A/B/" for a
// record inside folder B inside folder A, "" for a record in the root.
std::string FolderPathFromChain(std::span<const FoundFile> chain);

}  // namespace torvane
