// CProfessionalRecovery: the deep scan of a partition or an image, whatever its file system.
//
// It owns one engine of each kind and runs them as one scan: first the fast engine of the
// volume's own file system (when its boot sector is still recognisable), then a sweep over the
// sectors, only the unallocated ones when the fast engine supplies an allocation map. Every swept
// sector is offered, in a fixed order, to the lost-record engine (MFT records), the
// lost-directory engine (FAT directory entries) and the carving engine. The engine merges their
// results, drops carved files that duplicate files found through file-system structures, and
// records its sweep position in the scan-log registry so that an interrupted scan of the same,
// unchanged volume or image can be resumed.
//
// The position is also registered at the start of the sweep and every few seconds during it, so
// a scan whose process was killed can be resumed too. What was found between the last such
// checkpoint and the kill is found again; logs of an earlier version, which keep no counts to cut
// them back by, then hold it twice, and listings and type searches show a record found twice
// (same engine, entry sector, locator, name, size and write time) only once.
//
// A position is registered only once the parts' logs hold everything found before it, made
// durable, and the record count of each log is kept beside them (checkpoint_counts.h): a resumed
// sweep cuts every log back to its count, so nothing found after the position is written twice,
// and logs shorter than their count (a power cut) are not resumed. Logs that cannot be written
// end the scan with that error: at the checkpoint whose flush fails, where the sweep stops, or at
// the end; the last position registered before stays.
//
// A fast engine that fails on its volume (a damaged $MFT run) does not end the deep scan: its
// results are dropped and the whole range is swept, as for a volume without a known file
// system (FastPhaseError tells). A source whose size changes during the scan ends it with
// err::kMediaChanged; what was registered before stays.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deep/checkpoint_counts.h"
#include "deep/deep_sweep.h"
#include "deep/sweep_progress_gate.h"
#include "disk/sector_source.h"
#include "engine/callbacks.h"
#include "engine/file_extents.h"
#include "engine/found_refs.h"
#include "engine/recovery_engine.h"
#include "fat/professional_fat_recovery.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "results/found_ref_builder.h"
#include "results/resume_entry.h"
#include "results/scan_log_registry.h"
#include "results/source_identity.h"
#include "signature/file_type_recovery.h"

namespace torvane {

class ScanLogEngine;

class CProfessionalRecovery : public IFileRecoveryParse,
                              public IFoundRefSearch,
                              public IFileExtents {
  public:
    // `root` is where sys/, proc/ and dev/ are found (the fast engine is made by the factory).
    explicit CProfessionalRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry(),
                                   std::filesystem::path root = "/");
    ~CProfessionalRecovery() override;
    CProfessionalRecovery(const CProfessionalRecovery&) = delete;
    CProfessionalRecovery& operator=(const CProfessionalRecovery&) = delete;

    // Both open the parts on the range, look up a registered scan of it and make the fast
    // engine of its file system through the factory. The result is the lost-record engine's.
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // Bytes in memory (tests and fuzzing): `makeSource` gives a new source over the same bytes
    // for each reader. A FAT volume gets its fast engine; such scans are never registered.
    using SourceMaker = std::function<SectorSource()>;
    ErrorCode OpenSource(const SourceMaker& makeSource, uint16_t driveLetter);

    // Stored for the later slots and handed to every part as given. During Scan the fast
    // engine reports under scale 9 and the sweep under scale 90.
    ErrorCode SetCallbacks(ProgressCallback progress, RecoverCallback recover, void* user,
                           int scale) override;
    ErrorCode Scan(std::string_view existingLog) override;
    // A folder goes to the part that found it (by engineKind); the root merges the roots of all
    // parts, without the carved files that repeat a file-system file. Sorted in listing order,
    // records found twice shown once.
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override;
    ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) override;
    uint64_t GetItemCount() override;
    ErrorCode GetFolderPath(const FoundFile* item, std::string* path) override;
    // A file is copied by the part that found it; a folder is walked through this engine's
    // listings, so a record found twice is copied once.
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode SetFindCallback(PercentCallback callback, void* user) override;
    // The parts' searches merged; a carved file is dropped when a file-system record's data
    // starts at the same sector with the same extension (a "thm" counting as "jpg"). The copies
    // of what FindRefsByType references.
    ErrorCode FindByType(std::string_view typeFilter, std::vector<FoundFile>* out) override;
    // The same merge over references: parts kFastPart, kFatPart, kNtfsPart and kCarvedPart,
    // holding per reference its key and, while merging, a hash of what makes a record found
    // twice; such records are compared in full only when their hashes agree.
    ErrorCode FindRefsByType(std::string_view typeFilter, FoundRefs* out) override;
    ErrorCode ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) override;
    // Asks the part engine that found the file (deep_file_extents.cpp).
    ErrorCode FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) override;

    // The parts of references, in the order their results are merged.
    static constexpr uint8_t kFastPart = 0;
    static constexpr uint8_t kFatPart = 1;
    static constexpr uint8_t kNtfsPart = 2;
    static constexpr uint8_t kCarvedPart = 3;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;

    // Set by the open when the registry holds an unfinished deep scan of this unchanged volume
    // or image; Scan then continues it.
    bool Resuming() const;
    const ResumeEntry& ResumeInfo() const;
    // The user declined to continue: clears the flag and deletes the registered log folder, so
    // Scan starts a new one.
    ErrorCode DiscardResume();

    // How often the sweep position is made durable while sweeping.
    void SetCheckpointInterval(std::chrono::milliseconds interval) {
        checkpointInterval_ = interval;
    }
    // The error of the fast phase of the last Scan when it failed and the sweep went on without
    // it; 0 otherwise.
    ErrorCode FastPhaseError() const { return fastPhaseError_; }
    // The fast engine of the volume's file system; null when there is none.
    IFileRecoveryParse* FastEngine() const { return fastEngine_.get(); }
    // Where sector positions of the fast engine's records and free runs are counted in units of
    // this many of the engine's sectors (an NTFS volume of 4 KiB sectors in a 512-byte image: 8).
    uint64_t FastUnitSectors() const { return fastUnitSectors_; }

  private:
    enum class SourceKind { kNone, kDisk, kImage, kMemory };

    void AdoptFastEngine(std::unique_ptr<IFileRecoveryParse> engine, ErrorCode openError);
    // The registry's entry of this volume or image (a stale one is dropped by the lookup).
    bool FindOwnEntry(ResumeEntry* entry);
    // Also gives the parts' record counts registered with the entry's position (none for a log
    // folder that keeps no counts).
    bool FindResumableEntry(ResumeEntry* entry, std::optional<CheckpointCounts>* counts);
    bool LookUpResume();
    VolumeStateQuery VolumeState();
    ErrorCode OpenCarver(bool resuming, const std::string& logFolder);
    // The carving, lost-directory and lost-record engines' logs, new or reopened; the first
    // failure.
    ErrorCode OpenPartLogs(bool resuming, const std::string& logFolder);
    void HandCallbacksToParts(int fastScale, int partScale);
    // Runs `step` on every part's log, even after one failed; the first failure.
    ErrorCode EveryLog(ErrorCode (ScanLogEngine::*step)());
    // Flushes every part's log.
    ErrorCode FlushLogs();
    // FlushLogs made durable.
    ErrorCode SyncLogs();
    // The parts' logs cut back to what the resumed position registered.
    ErrorCode CutLogsBack(const std::string& logFolder, const CheckpointCounts& counts);
    // The fast engine and its log, after its scan failed.
    void DropFastEngine(const std::string& logFolder);
    // err::kMediaChanged when the source's length is no longer what it was when opened.
    ErrorCode SourceUnchanged() const;
    // A checkpoint: the logs made durable, their counts kept, then the position registered.
    ErrorCode RegisterPosition(const SweepState& state);
    void RecordSweep(const SweepState& state);
    // The engine a record belongs to, by its engineKind; null for unknown kinds.
    IFileRecoveryParse* PartOf(uint32_t engineKind);
    // The first data sector of a file-system record, in this engine's sectors.
    bool FirstDataSector(const FoundFile& record, uint64_t* sector);
    // The log-keeping engine of a reference's part; null for none (or a fast engine without a
    // log, which finds nothing).
    ScanLogEngine* LogPart(uint8_t part);
    ErrorCode MergeRefsByType(std::string_view typeFilter, FoundRefs* out);
    // Removes the carved files that repeat a file of the file-system engines, by the rule of
    // the type search (carved_copies.cpp).
    ErrorCode DropCarvedCopies(std::vector<FoundFile>* carved);
    // Flags, of each group of references that stand for one file, all but the copy to keep.
    ErrorCode FlagSameFiles(const FoundRefBuilder& builder,
                            const std::vector<std::vector<uint32_t>>& groups,
                            const FoundRecordReader& read, std::vector<bool>* repeated);

    ScanLogRegistry& registry_;
    std::filesystem::path root_;
    SourceKind kind_ = SourceKind::kNone;
    ErrorCode openResult_ = err::kInvalidHandle;
    uint16_t driveLetter_ = 0;
    int bytesPerSector_ = 512;
    int diskNumber_ = static_cast<int>(kImageDiskNumber);
    uint64_t partitionStart_ = 0;
    uint64_t sectorCount_ = 0;
    std::string imagePath_;
    // What the registry knows this source by; unnamed for bytes in memory.
    SourceIdentity identity_;
    SourceMaker makeSource_;
    // Read again by the dispatcher and measured on by the carving engine.
    SectorSource source_;
    // Read by the sweep's reader thread (its own descriptor where the source can be opened
    // again, so that its sequential read-ahead is left undisturbed).
    SectorSource pieceSource_;

    CProfessionalFatRecovery proFat_;
    CProfessionalNtfsRecovery proNtfs_;
    CFileTypeRecovery carver_;
    SweepProgressGate carveGate_;
    std::unique_ptr<IFileRecoveryParse> fastEngine_;
    uint64_t fastUnitSectors_ = 1;

    EngineCallbacks callbacks_;
    bool resuming_ = false;
    ResumeEntry resume_;
    std::optional<CheckpointCounts> resumeCounts_;
    ErrorCode fastPhaseError_ = err::kSuccess;
    // The source's length in bytes when opened; 0 when it cannot be told.
    uint64_t openedBytes_ = 0;
    std::chrono::milliseconds checkpointInterval_ = kDefaultCheckpointInterval;
    // The volume changed while this scan registered its position: it registers no more.
    bool volumeChanged_ = false;
};

}  // namespace torvane
