// ScanLogEngine: the slots an engine answers from its scan log.
//
// Listings, file counts, folder paths and type searches all read the engine's `ResultStore`;
// only the key of a folder differs between file systems (the root is cluster 0 or the FAT32 root
// cluster on FAT, record 5 on NTFS). Engines derive from this class and add the open, scan and
// data slots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/callbacks.h"
#include "engine/found_refs.h"
#include "engine/recovery_engine.h"
#include "results/result_store.h"
#include "results/scan_log_registry.h"

namespace torvane {

class ScanLogEngine : public IFileRecoveryParse, public IFoundRefSearch {
  public:
    explicit ScanLogEngine(ScanLogRegistry& registry) : registry_(registry) {}
    ~ScanLogEngine() override;
    ScanLogEngine(const ScanLogEngine&) = delete;
    ScanLogEngine& operator=(const ScanLogEngine&) = delete;

    ErrorCode SetCallbacks(ProgressCallback progress, RecoverCallback recover, void* user,
                           int scale) override;
    // err::kInvalidParameter for a null folder with a depth other than 0, a negative depth or no
    // output. Before a scan there is nothing to list: 0 and an empty list.
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override;
    ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) override;
    uint64_t GetItemCount() override;
    ErrorCode GetFolderPath(const FoundFile* item, std::string* path) override;
    ErrorCode SetFindCallback(PercentCallback callback, void* user) override;
    ErrorCode FindByType(std::string_view typeFilter, std::vector<FoundFile>* out) override;
    // References of part 0, into this engine's one log.
    ErrorCode FindRefsByType(std::string_view typeFilter, FoundRefs* out) override;
    ErrorCode ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) override;

    // The type search record by record, and records by number (see ResultStore); what the deep
    // engine merges its parts' searches from. Without a log nothing is taken, and any number
    // gives err::kReadFault.
    ErrorCode VisitByType(std::string_view typeFilter, const TypeSearchVisitor& visit);
    ErrorCode ReadLogRecords(std::span<const uint32_t> numbers, std::vector<FoundFile>* out);

    // The current scan log ("" before a scan).
    std::string LogName() const;
    // Writes the records still buffered, the relation and the folder names to the log now, so
    // that they survive the process (the deep scan's checkpoints). 0 without a log.
    ErrorCode FlushLog();
    // FlushLog made durable (see ResultStore::SyncStore). 0 without a log.
    ErrorCode SyncLog();

  protected:
    // The folder part of the relation key of a folder argument; null stands for the root.
    virtual uint32_t FolderKey(const FoundFile* folder) const = 0;
    // Closes the current store and opens a new one under `logName` (see ResultStore::OpenStore).
    ErrorCode OpenNewStore(std::string_view logName);

    // Records what the engine's open gave; a scan of the disk then fails with it, so a volume
    // that could not be opened never looks like one on which nothing was found.
    void SetOpenResult(ErrorCode result) { openResult_ = result; }
    ErrorCode OpenResult() const { return openResult_; }

    ScanLogRegistry& registry_;
    EngineCallbacks callbacks_;
    std::unique_ptr<ResultStore> store_;

  private:
    // Before any open there is no source to read: the handle is invalid.
    ErrorCode openResult_ = err::kInvalidHandle;
};

}  // namespace torvane
