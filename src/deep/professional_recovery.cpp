#include "deep/professional_recovery.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "deep/engine_factory.h"
#include "deep/merged_results.h"
#include "disk/file_system_detect.h"
#include "engine/folder_recovery.h"
#include "fat/fast_fat_recovery.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_record.h"
#include "results/listing_order.h"
#include "results/log_names.h"
#include "results/result_store.h"
#include "results/scan_log_engine.h"
#include "results/volume_state.h"

namespace torvane {

namespace {

constexpr int kFastScale = 9;
constexpr int kSweepScale = 90;

// How many of our sectors one sector of the fast engine's volume spans: its record positions
// and free runs count in the volume's own sectors. 0 when they do not divide evenly.
uint64_t VolumeUnitSectors(IFileRecoveryParse* engine, int bytesPerSector) {
    uint64_t volumeBytes = static_cast<uint64_t>(bytesPerSector);
    if (auto* ntfs = dynamic_cast<CFastNtfsRecovery*>(engine))
        volumeBytes = ntfs->volume().geometry().bytesPerSector;
    else if (auto* fat = dynamic_cast<CFastFatRecovery*>(engine))
        volumeBytes = fat->Volume().geometry.bytesPerSector;
    const auto ours = static_cast<uint64_t>(bytesPerSector);
    if (volumeBytes < ours || volumeBytes % ours != 0)
        return 0;
    return volumeBytes / ours;
}

}  // namespace

CProfessionalRecovery::CProfessionalRecovery(ScanLogRegistry& registry, std::filesystem::path root)
    : registry_(registry),
      root_(std::move(root)),
      proFat_(registry),
      proNtfs_(registry),
      carver_(registry) {}

CProfessionalRecovery::~CProfessionalRecovery() = default;

void CProfessionalRecovery::AdoptFastEngine(std::unique_ptr<IFileRecoveryParse> engine,
                                            ErrorCode openError) {
    // A fast engine that could not open its volume (a damaged boot sector that still passes
    // detection) would end the deep scan with its error before the sweep, where a damaged volume
    // needs the sweep most: the volume is then swept whole, as one without a known file system.
    fastEngine_.reset();
    fastUnitSectors_ = 1;
    if (!engine || openError != err::kSuccess)
        return;
    const uint64_t unit = VolumeUnitSectors(engine.get(), bytesPerSector_);
    if (unit == 0)
        return;
    fastUnitSectors_ = unit;
    fastEngine_ = std::move(engine);
}

ErrorCode CProfessionalRecovery::OpenImage(const std::filesystem::path& imagePath,
                                           uint16_t driveLetter) {
    kind_ = SourceKind::kImage;
    driveLetter_ = driveLetter;
    imagePath_ = imagePath.string();
    bytesPerSector_ = static_cast<int>(kImageSectorSize);
    diskNumber_ = static_cast<int>(kImageDiskNumber);
    partitionStart_ = 0;
    openResult_ = OpenImageFile(imagePath, &source_);
    sectorCount_ = source_.sectorCount;
    if (!source_.IsOpen() || !source_.device->CurrentBytes(&openedBytes_))
        openedBytes_ = 0;
    if (OpenImageFile(imagePath, &pieceSource_) != err::kSuccess)
        pieceSource_.Close();
    identity_ = ImageSourceIdentity(imagePath, sectorCount_);
    resume_ = ResumeEntry{};
    resuming_ = openResult_ == err::kSuccess && FindResumableEntry(&resume_, &resumeCounts_);
    const ErrorCode fatOpened = proFat_.OpenImage(imagePath, driveLetter);
    const ErrorCode result = FirstError(proNtfs_.OpenImage(imagePath, driveLetter), fatOpened);
    EngineOutcome outcome;
    EngineRequest request{false, &registry_, root_};
    std::unique_ptr<IFileRecoveryParse> fast =
        CreateEngineForImage(imagePath, driveLetter, request, &outcome);
    AdoptFastEngine(std::move(fast), outcome.openError);
    return openResult_ != err::kSuccess ? openResult_ : result;
}

ErrorCode CProfessionalRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                          uint64_t partitionSectors, uint16_t driveLetter) {
    kind_ = SourceKind::kDisk;
    driveLetter_ = driveLetter;
    imagePath_.clear();
    diskNumber_ = diskNumber;
    partitionStart_ = partitionStart;
    sectorCount_ = partitionSectors;
    openResult_ = OpenPhysicalDrive(&source_, diskNumber, root_);
    bytesPerSector_ = source_.sectorSize != 0 ? static_cast<int>(source_.sectorSize) : 512;
    if (!source_.IsOpen() || !source_.device->CurrentBytes(&openedBytes_))
        openedBytes_ = 0;
    if (OpenPhysicalDrive(&pieceSource_, diskNumber, root_) != err::kSuccess)
        pieceSource_.Close();
    identity_ = DiskSourceIdentity(root_, diskNumber, partitionStart, partitionSectors);
    resume_ = ResumeEntry{};
    resuming_ = openResult_ == err::kSuccess && FindResumableEntry(&resume_, &resumeCounts_);
    const ErrorCode fatOpened =
        proFat_.OpenDisk(diskNumber, partitionStart, partitionSectors, driveLetter);
    const ErrorCode result = FirstError(
        proNtfs_.OpenDisk(diskNumber, partitionStart, partitionSectors, driveLetter), fatOpened);
    EngineOutcome outcome;
    EngineRequest request{false, &registry_, root_};
    std::unique_ptr<IFileRecoveryParse> fast = CreateEngineForDisk(
        diskNumber, partitionStart, partitionSectors, driveLetter, request, &outcome);
    AdoptFastEngine(std::move(fast), outcome.openError);
    return openResult_ != err::kSuccess ? openResult_ : result;
}

ErrorCode CProfessionalRecovery::OpenSource(const SourceMaker& makeSource, uint16_t driveLetter) {
    kind_ = SourceKind::kMemory;
    makeSource_ = makeSource;
    driveLetter_ = driveLetter;
    imagePath_.clear();
    bytesPerSector_ = static_cast<int>(kImageSectorSize);
    diskNumber_ = static_cast<int>(kImageDiskNumber);
    partitionStart_ = 0;
    source_ = makeSource();
    pieceSource_ = makeSource();
    sectorCount_ = source_.sectorCount;
    openResult_ = source_.IsOpen() ? err::kSuccess : err::kInvalidHandle;
    identity_ = SourceIdentity{};
    resuming_ = false;
    resume_ = ResumeEntry{};
    const ErrorCode fatOpened = proFat_.OpenSource(makeSource(), 0, sectorCount_, driveLetter);
    const ErrorCode result =
        FirstError(proNtfs_.OpenSource(makeSource(), 0, sectorCount_, driveLetter), fatOpened);
    fastEngine_.reset();
    std::vector<uint8_t> start(kDetectionBytes);
    uint64_t got = 0;
    if (ReadSectors(kDetectionBytes / kImageSectorSize, source_, start, 0, kImageSectorSize,
                    &got) == err::kSuccess &&
        ClassifyFileSystem(start) == FileSystemKind::kFat) {
        auto fat = std::make_unique<CFastFatRecovery>(registry_);
        const ErrorCode opened = fat->OpenSource(makeSource(), 0, sectorCount_, driveLetter);
        AdoptFastEngine(std::move(fat), opened);
    }
    return openResult_ != err::kSuccess ? openResult_ : result;
}

VolumeStateQuery CProfessionalRecovery::VolumeState() {
    return [this] {
        VolumeLocation location;
        location.source = &source_;
        location.startSector = partitionStart_;
        location.sectorCount = sectorCount_;
        return GetVolumeFreeBytes(location);
    };
}

bool CProfessionalRecovery::Resuming() const {
    return resuming_;
}

const ResumeEntry& CProfessionalRecovery::ResumeInfo() const {
    return resume_;
}

ErrorCode CProfessionalRecovery::DiscardResume() {
    if (!resuming_)
        return err::kSuccess;
    resuming_ = false;
    const ErrorCode result = registry_.DeleteLogFolder(resume_.logFolder);
    resume_ = ResumeEntry{};
    return result;
}

bool CProfessionalRecovery::FindOwnEntry(ResumeEntry* entry) {
    if ((kind_ != SourceKind::kImage && kind_ != SourceKind::kDisk) || !identity_.known())
        return false;
    return registry_.FindEntry(identity_, VolumeState(), entry);
}

// An entry whose area does not lie inside the range (a damaged or foreign registry) would send the
// sweep over sectors that are not there, one whose logs are gone would lose what they held: it is
// not resumed, and the new scan replaces it.
bool CProfessionalRecovery::FindResumableEntry(ResumeEntry* entry,
                                               std::optional<CheckpointCounts>* counts) {
    counts->reset();
    if (!FindOwnEntry(entry))
        return false;
    const SweepState& sweep = entry->sweep;
    bool resumable =
        sweep.extentStart <= sectorCount_ && sweep.extentLength <= sectorCount_ - sweep.extentStart;
    // The sweep's logs are opened before its position is first registered. Without them (the
    // folder was deleted after the registry file was last written) a resumed sweep would go on
    // from its position with nothing of what was found before it.
    for (const std::string_view prefix : {"File_Type_", "Pro_Fat_", "Pro_Ntfs_"})
        resumable = resumable && !FindLogFile(prefix, entry->logFolder).empty();
    // Logs holding fewer records than were registered with the position lost some of what was
    // found before it. A folder without counts (kept by an earlier version) resumes as it is.
    bool countsKept = false;
    if (resumable)
        *counts = FindCheckpoint(entry->logFolder, sweep, &countsKept);
    if (resumable && countsKept) {
        const auto holds = [&](std::string_view prefix, uint64_t records) {
            std::error_code ec;
            const uint64_t bytes = std::filesystem::file_size(
                std::filesystem::path(entry->logFolder) / FindLogFile(prefix, entry->logFolder),
                ec);
            return !ec && bytes / kFoundFileSize >= records;
        };
        resumable = counts->has_value() && holds("Pro_Fat_", (*counts)->fatRecords) &&
                    holds("Pro_Ntfs_", (*counts)->ntfsRecords) &&
                    holds("File_Type_", (*counts)->carvedRecords);
    }
    if (!resumable) {
        *entry = ResumeEntry{};
        counts->reset();
    }
    return resumable;
}

// The registry is asked again when the scan starts: the folder it matched at the open is only
// current while nothing else has used the registry since.
bool CProfessionalRecovery::LookUpResume() {
    ResumeEntry entry;
    std::optional<CheckpointCounts> counts;
    if (!FindResumableEntry(&entry, &counts) || entry.logFolder != resume_.logFolder)
        return false;
    resume_ = entry;
    resumeCounts_ = counts;
    return true;
}

ErrorCode CProfessionalRecovery::SetCallbacks(ProgressCallback progress, RecoverCallback recover,
                                              void* user, int scale) {
    callbacks_.Set(progress, recover, user, scale);
    // The parts report to the receiver directly: a copied file finishes at progress 100 under
    // the receiver's own scale.
    HandCallbacksToParts(scale, scale);
    return err::kSuccess;
}

void CProfessionalRecovery::HandCallbacksToParts(int fastScale, int partScale) {
    const EngineCallbacks& c = callbacks_;
    if (fastEngine_)
        StoreCallbacks(*fastEngine_, c.progress, c.recover, c.user, fastScale);
    StoreCallbacks(proFat_, c.progress, c.recover, c.user, partScale);
    StoreCallbacks(proNtfs_, c.progress, c.recover, c.user, partScale);
    StoreCallbacks(carver_, c.progress, c.recover, c.user, partScale);
}

ErrorCode CProfessionalRecovery::OpenCarver(bool resuming, const std::string& logFolder) {
    const std::string name = resuming ? FindLogFile("File_Type_", logFolder) : std::string();
    switch (kind_) {
        case SourceKind::kImage:
            return name.empty()
                       ? carver_.OpenImage(imagePath_, driveLetter_)
                       : carver_.OpenImageLog(bytesPerSector_, imagePath_, name, driveLetter_);
        case SourceKind::kDisk:
            return name.empty()
                       ? carver_.OpenDisk(diskNumber_, partitionStart_, sectorCount_, driveLetter_)
                       : carver_.OpenDiskLog(bytesPerSector_, diskNumber_, name, driveLetter_);
        case SourceKind::kMemory:
            return carver_.OpenSource(makeSource_(), partitionStart_, sectorCount_, driveLetter_);
        case SourceKind::kNone: break;
    }
    return err::kInvalidHandle;
}

ErrorCode CProfessionalRecovery::OpenPartLogs(bool resuming, const std::string& logFolder) {
    if (const ErrorCode code = OpenCarver(resuming, logFolder))
        return code;
    if (const ErrorCode code =
            proFat_.BeginSearch(resuming ? FindLogFile("Pro_Fat_", logFolder) : std::string()))
        return code;
    return proNtfs_.StartLog(resuming ? FindLogFile("Pro_Ntfs_", logFolder) : std::string());
}

ErrorCode CProfessionalRecovery::EveryLog(ErrorCode (ScanLogEngine::*step)()) {
    ErrorCode result = err::kSuccess;
    if (auto* fast = dynamic_cast<ScanLogEngine*>(fastEngine_.get()))
        result = (fast->*step)();
    result = FirstError(result, (proFat_.*step)());
    result = FirstError(result, (proNtfs_.*step)());
    return FirstError(result, (carver_.*step)());
}

ErrorCode CProfessionalRecovery::FlushLogs() {
    return EveryLog(&ScanLogEngine::FlushLog);
}

ErrorCode CProfessionalRecovery::SyncLogs() {
    return FirstError(EveryLog(&ScanLogEngine::SyncLog), proFat_.SyncJournal());
}

ErrorCode CProfessionalRecovery::CutLogsBack(const std::string& logFolder,
                                             const CheckpointCounts& counts) {
    const std::pair<std::string_view, uint64_t> logs[] = {
        {kProFatLogPrefix, counts.fatRecords},
        {kProNtfsLogPrefix, counts.ntfsRecords},
        {kFileTypeLogPrefix, counts.carvedRecords}};
    for (const auto& [prefix, records] : logs) {
        ResultStore store(registry_);
        if (const ErrorCode code = store.OpenStore(FindLogFile(prefix, logFolder)))
            return code;
        if (const ErrorCode code = store.CutBack(records))
            return code;
    }
    return err::kSuccess;
}

void CProfessionalRecovery::DropFastEngine(const std::string& logFolder) {
    fastEngine_.reset();
    fastUnitSectors_ = 1;
    // A log left behind would be taken for the finished fast phase when the scan is resumed.
    const std::string name = FindLogFile(kFastLogPrefix, logFolder);
    if (name.empty())
        return;
    const std::filesystem::path main = std::filesystem::path(logFolder) / name;
    std::error_code ec;
    for (const std::string_view suffix : {std::string_view(), kRelationSuffix, kDirInfoSuffix})
        std::filesystem::remove(main.string() + std::string(suffix), ec);
}

ErrorCode CProfessionalRecovery::SourceUnchanged() const {
    uint64_t now = 0;
    if (openedBytes_ == 0 || !source_.IsOpen() || !source_.device->CurrentBytes(&now))
        return err::kSuccess;
    return now == openedBytes_ ? err::kSuccess : err::kMediaChanged;
}

ErrorCode CProfessionalRecovery::RegisterPosition(const SweepState& state) {
    if (const ErrorCode code = SyncLogs())
        return code;
    // What a changed source gave cannot be told from what it holds now: nothing more is
    // registered.
    if (const ErrorCode code = SourceUnchanged())
        return code;
    if (kind_ == SourceKind::kImage || kind_ == SourceKind::kDisk) {
        const CheckpointCounts counts{state, proFat_.GetItemCount(), proNtfs_.GetItemCount(),
                                      carver_.GetItemCount()};
        if (const ErrorCode code = WriteCheckpoint(registry_.CurrentLogFolder(), counts))
            return code;
    }
    RecordSweep(state);
    return err::kSuccess;
}

void CProfessionalRecovery::RecordSweep(const SweepState& state) {
    if ((kind_ != SourceKind::kImage && kind_ != SourceKind::kDisk) || !identity_.known() ||
        volumeChanged_)
        return;
    // Registering over an entry whose volume changed since it was written would delete it as
    // stale, together with the log folder this scan is writing. Such a scan cannot be resumed:
    // it is no longer registered, and the next lookup discards it.
    if (!registry_.OwnEntryUnchanged(identity_, VolumeState(), registry_.CurrentLogFolder())) {
        volumeChanged_ = true;
        return;
    }
    // A position that cannot be registered (a registry that cannot be saved, a path too long
    // for its entry) leaves the registry as it was: at an earlier position of this scan, whose
    // logs were complete when it was registered, or without this scan. Either way it never
    // names more than the logs hold, and what this scan found does not depend on it.
    static_cast<void>(
        registry_.RecordDeepScan(identity_, VolumeState(), state, registry_.CurrentLogFolder()));
}

ErrorCode CProfessionalRecovery::Scan(std::string_view /*existingLog*/) {
    if (openResult_ != err::kSuccess)
        return openResult_;
    const auto scanStart = std::chrono::steady_clock::now();
    volumeChanged_ = false;
    fastPhaseError_ = err::kSuccess;
    const bool resuming = resuming_ && LookUpResume();
    if (!resuming) {
        // An entry left for this volume (a finished scan, or this engine's previous one) would
        // keep its old folder when the new scan registers: it goes, and the new scan gets its own.
        // An old folder that cannot be deleted only stays behind: its entry is gone.
        ResumeEntry old;
        if (FindOwnEntry(&old))
            static_cast<void>(registry_.DeleteLogFolder(old.logFolder));
        // Logs opened over a leftover folder of the new number would continue its logs. The
        // number is not given back, so that the next scan moves on past that folder.
        if (const ErrorCode code = registry_.StartNewLogFolder())
            return code;
    }
    const std::string logFolder = registry_.CurrentLogFolder();

    // The fast phase: 0 to 9 % of the bar.
    bool useMap = false;
    if (fastEngine_) {
        HandCallbacksToParts(kFastScale, kSweepScale);
        StoreCallbacks(*fastEngine_, callbacks_.progress, nullptr, callbacks_.user, kFastScale);
        useMap = fastEngine_->BuildAllocationMap() == err::kSuccess;
        const std::string fastLog = resuming ? FindLogFile("Fast_", logFolder) : std::string();
        const ErrorCode code = fastEngine_->Scan(fastLog);
        if (code == RESULT_CANCELLED) {
            if (!resuming)
                registry_.GiveBackLogFolder();
            HandCallbacksToParts(callbacks_.scale, callbacks_.scale);
            return code;
        }
        if (code != err::kSuccess) {
            // The lost-record, lost-directory and carving parts need none of the structures the
            // fast engine failed on: the whole range is swept without it.
            fastPhaseError_ = code;
            DropFastEngine(logFolder);
            useMap = false;
        } else {
            // An engine without a map answers 0 here instead of 1.
            uint64_t position = 0, length = 0;
            useMap = useMap && fastEngine_->NextFreeExtent(&position, &length) == 1;
        }
    }

    // The lost-directory search keeps in memory what it learns until its end: resumed with its
    // journal, it is handed the sectors before the position again and writes its log anew.
    const bool replayFat = resuming && resumeCounts_ && HasDirectorySectorJournal(logFolder);
    // What the logs hold past the resumed position is found again by the sweep.
    if (resuming && resumeCounts_) {
        CheckpointCounts kept = *resumeCounts_;
        if (replayFat)
            kept.fatRecords = 0;
        if (const ErrorCode code = CutLogsBack(logFolder, kept)) {
            HandCallbacksToParts(callbacks_.scale, callbacks_.scale);
            return code;
        }
    }

    if (const ErrorCode code = OpenPartLogs(resuming, logFolder)) {
        // Nothing the sweep finds could be kept: the scan fails instead of finding nothing.
        if (!resuming)
            registry_.GiveBackLogFolder();
        HandCallbacksToParts(callbacks_.scale, callbacks_.scale);
        return code;
    }
    // An unreadable boot sector only leaves the volume's own layout out: the sweep takes the
    // layouts of the boot sectors it meets, as on a volume whose boot sector is gone.
    static_cast<void>(proFat_.ReadOwnBootSector());
    proFat_.FindOutsideLiveTree(useMap);
    // The folders the fast scan walked are listed already, with their real paths.
    if (auto* fastFat = dynamic_cast<CFastFatRecovery*>(fastEngine_.get())) {
        if (resuming)
            fastFat->WalkFolderSectorsAgain();
        proFat_.LeaveOutListedSectors(fastFat->WalkedFolderSectors().Scaled(fastUnitSectors_));
    }
    const ErrorCode journal =
        replayFat ? proFat_.ResumeJournal(logFolder, partitionStart_ + resume_.sweep.extentStart +
                                                         resume_.sweep.extentDone)
                  : proFat_.StartJournal(logFolder);
    if (journal != err::kSuccess) {
        if (!resuming)
            registry_.GiveBackLogFolder();
        HandCallbacksToParts(callbacks_.scale, callbacks_.scale);
        return journal;
    }
    carver_.ForgetTransportStreams();
    HandCallbacksToParts(kFastScale, kSweepScale);

    const SweepAreas areas = useMap ? SweepAreas(*fastEngine_, fastUnitSectors_, sectorCount_)
                                    : SweepAreas(sectorCount_);
    SweepSetup setup;
    setup.parts = {&proNtfs_, &proFat_, &carver_, &source_};
    setup.pieceSource = pieceSource_.IsOpen() ? &pieceSource_ : &source_;
    setup.bytesPerSector = bytesPerSector_;
    setup.partitionStart = partitionStart_;
    setup.areas = &areas;
    if (resuming)
        setup.resumeAt = resume_.sweep;
    setup.progress = callbacks_.progress;
    setup.user = callbacks_.user;
    setup.scale = kSweepScale;
    // The carving engine recovers nothing during the sweep; the end of the scan gives its
    // callbacks back.
    carveGate_.Forward(callbacks_.progress, callbacks_.user);
    if (callbacks_.progress != nullptr) {
        StoreCallbacks(carver_, &SweepProgressGate::Callback, nullptr, &carveGate_, kSweepScale);
        setup.carveGate = &carveGate_;
    }
    setup.itemCount = [this] { return GetItemCount(); };
    setup.checkpoint = [this](const SweepState& state) { return RegisterPosition(state); };
    setup.sourceCheck = [this] { return SourceUnchanged(); };
    setup.checkpointInterval = checkpointInterval_;
    setup.scanStart = scanStart;

    SweepState state;
    ErrorCode result = err::kSuccess;
    if (resuming && resume_.sweep.extentLength == 0) {
        // The registered scan had reached its end: its logs are back, nothing is left to sweep.
        state = resume_.sweep;
    } else {
        result = RunDeepSweep(setup, &state);
    }
    resuming_ = false;

    // The parts write what they still hold, also after a cancel: the logs kept for a resume
    // hold everything found up to where the sweep stopped. A log that cannot be written is the
    // scan's result, and its position is not registered.
    const ErrorCode finished = proFat_.FinishSearch();
    // A folder record that cannot be read becomes a placeholder, as an unreadable piece of the
    // sweep is skipped: that error tells of the source; the logs' own failures come next.
    static_cast<void>(proNtfs_.FolderPass());
    state.itemsFound = GetItemCount();
    // A sweep stopped by a changed source registers nothing more: its logs stay as they are.
    const ErrorCode registered =
        result == err::kMediaChanged ? FlushLogs() : RegisterPosition(state);
    result = FirstError(FirstError(finished, registered), result);
    if (result == err::kSuccess && callbacks_.progress != nullptr) {
        callbacks_.progress(callbacks_.user, 100, 100, 0, state.sectorsDone, areas.Total(),
                            state.itemsFound, 0);
    }
    HandCallbacksToParts(callbacks_.scale, callbacks_.scale);
    return result;
}

IFileRecoveryParse* CProfessionalRecovery::PartOf(uint32_t engineKind) {
    switch (engineKind) {
        case engine_kind::kFastNtfs:
        case engine_kind::kFastFat: return fastEngine_.get();
        case engine_kind::kProfessionalNtfs: return &proNtfs_;
        case engine_kind::kProfessionalFat: return &proFat_;
        case engine_kind::kSignature: return &carver_;
        default: return nullptr;
    }
}

ErrorCode CProfessionalRecovery::ListChildren(const FoundFile* folder, int depth,
                                              std::vector<FoundFile>* out) {
    if (out == nullptr || depth < 0 || (folder == nullptr && depth != 0))
        return err::kInvalidParameter;
    out->clear();
    ErrorCode result = err::kSuccess;
    if (folder != nullptr) {
        IFileRecoveryParse* part = PartOf(folder->engineKind);
        if (part == nullptr || folder->engineKind == engine_kind::kSignature)
            return err::kSuccess;
        result = part->ListChildren(folder, depth, out);
    } else {
        std::vector<IFileRecoveryParse*> parts;
        if (fastEngine_)
            parts.push_back(fastEngine_.get());
        parts.insert(parts.end(), {&proFat_, &proNtfs_, &carver_});
        std::vector<FoundFile> listed;
        for (IFileRecoveryParse* part : parts) {
            ErrorCode code = part->ListChildren(nullptr, 0, &listed);
            if (part == &carver_ && code == err::kSuccess)
                code = DropCarvedCopies(&listed);
            if (result == err::kSuccess)
                result = code;
            out->insert(out->end(), listed.begin(), listed.end());
        }
    }
    DropRepeatedRecords(out);
    SortForListing(out);
    return result;
}

ErrorCode CProfessionalRecovery::CountFiles(const FoundFile* folder, int depth, int* count) {
    if (count == nullptr || depth < 0 || (folder == nullptr && depth != 0))
        return err::kInvalidParameter;
    *count = 0;
    if (folder != nullptr) {
        IFileRecoveryParse* part = PartOf(folder->engineKind);
        if (part == nullptr || folder->engineKind == engine_kind::kSignature)
            return err::kSuccess;
        return part->CountFiles(folder, depth, count);
    }
    std::vector<IFileRecoveryParse*> parts;
    if (fastEngine_)
        parts.push_back(fastEngine_.get());
    parts.insert(parts.end(), {&proFat_, &proNtfs_, &carver_});
    ErrorCode result = err::kSuccess;
    int64_t total = 0;
    for (IFileRecoveryParse* part : parts) {
        int files = 0;
        const ErrorCode code = part->CountFiles(nullptr, 0, &files);
        if (result == err::kSuccess)
            result = code;
        total += files;
    }
    *count = static_cast<int>(std::min<int64_t>(total, INT_MAX));
    return result;
}

uint64_t CProfessionalRecovery::GetItemCount() {
    uint64_t total = proFat_.GetItemCount() + proNtfs_.GetItemCount() + carver_.GetItemCount();
    if (fastEngine_)
        total += fastEngine_->GetItemCount();
    return total;
}

ErrorCode CProfessionalRecovery::GetFolderPath(const FoundFile* item, std::string* path) {
    if (item == nullptr || path == nullptr)
        return err::kInvalidParameter;
    IFileRecoveryParse* part = PartOf(item->engineKind);
    if (part == nullptr || item->engineKind == engine_kind::kSignature)
        return err::kSuccess;
    return part->GetFolderPath(item, path);
}

ErrorCode CProfessionalRecovery::Recover(const FoundFile* item, const std::filesystem::path& target,
                                         int outputSeparators) {
    if (item == nullptr)
        return err::kInvalidParameter;
    IFileRecoveryParse* part = PartOf(item->engineKind);
    if (part == nullptr)
        return err::kSuccess;
    if (item->isFolder == 0)
        return part->Recover(item, target, outputSeparators);
    return RecoverItem(*this, item, target, outputSeparators,
                       [this](const FoundFile& file, const std::filesystem::path& to) {
                           IFileRecoveryParse* owner = PartOf(file.engineKind);
                           return owner != nullptr ? owner->Recover(&file, to, 0) : err::kSuccess;
                       });
}

int CProfessionalRecovery::NextFreeExtent(uint64_t* /*sector*/, uint64_t* /*length*/) {
    return 0;
}

ErrorCode CProfessionalRecovery::BuildAllocationMap() {
    return err::kSuccess;
}

ErrorCode CProfessionalRecovery::SetFindCallback(PercentCallback callback, void* user) {
    callbacks_.SetFind(callback, user);
    // A part without a log yet (before the scan) answers 87 and has nothing to search; its
    // search reports no progress unless the callback is set again after the scan, as the
    // front ends do before every search.
    if (fastEngine_)
        static_cast<void>(fastEngine_->SetFindCallback(callback, user));
    static_cast<void>(proFat_.SetFindCallback(callback, user));
    static_cast<void>(proNtfs_.SetFindCallback(callback, user));
    static_cast<void>(carver_.SetFindCallback(callback, user));
    return err::kSuccess;
}

bool CProfessionalRecovery::FirstDataSector(const FoundFile& record, uint64_t* sector) {
    const auto bps = static_cast<uint64_t>(bytesPerSector_);
    switch (record.engineKind) {
        case engine_kind::kFastNtfs:
        case engine_kind::kProfessionalNtfs: {
            // Records of the fast engine count sectors of their volume.
            const uint64_t unit =
                record.engineKind == engine_kind::kFastNtfs ? fastUnitSectors_ : 1;
            std::vector<MftExtent> runs;
            if (proNtfs_.FindAttributeRuns(record.entrySector * unit, &runs,
                                           StreamOfListedName(record.Name())) != err::kSuccess ||
                runs.empty() || runs[0].delta < 0)
                return false;
            *sector = static_cast<uint64_t>(runs[0].delta) * record.clusterSize / bps +
                      record.partitionStart * unit;
            return true;
        }
        case engine_kind::kFastFat:
        case engine_kind::kProfessionalFat: {
            // The fast engine counts its data area in sectors of its volume; the cluster
            // offset below is in bytes per our sector already.
            const uint64_t unit = record.engineKind == engine_kind::kFastFat ? fastUnitSectors_ : 1;
            const uint64_t dataArea = (record.partitionStart + record.dataStart) * unit;
            if (record.locator == 0) {
                if (dataArea < 32)
                    return false;
                *sector = dataArea - 32;
                return true;
            }
            if (record.locator < 2)
                return false;
            *sector = dataArea + uint64_t{record.locator - 2} * (record.clusterSize / bps);
            return true;
        }
        default: return false;
    }
}

ScanLogEngine* CProfessionalRecovery::LogPart(uint8_t part) {
    switch (part) {
        case kFastPart: return dynamic_cast<ScanLogEngine*>(fastEngine_.get());
        case kFatPart: return &proFat_;
        case kNtfsPart: return &proNtfs_;
        case kCarvedPart: return &carver_;
        default: return nullptr;
    }
}

ErrorCode CProfessionalRecovery::FindByType(std::string_view typeFilter,
                                            std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    FoundRefs refs;
    const ErrorCode result = FindRefsByType(typeFilter, &refs);
    // Read in pieces, so that no second list of the references' records is ever held.
    constexpr size_t kPiece = 4096;
    std::vector<FoundFile> piece;
    try {
        out->reserve(refs.size());
        for (size_t first = 0; first < refs.size(); first += kPiece) {
            const ErrorCode code = ReadFoundPiece(*this, refs, first, kPiece, &piece);
            out->insert(out->end(), piece.begin(), piece.end());
            if (code != err::kSuccess)
                return result != err::kSuccess ? result : code;
        }
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
    return result;
}

ErrorCode CProfessionalRecovery::FindRefsByType(std::string_view typeFilter, FoundRefs* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->Clear();
    try {
        return MergeRefsByType(typeFilter, out);
    } catch (const std::bad_alloc&) {
        out->Clear();
        return err::kNotEnoughMemory;
    }
}

ErrorCode CProfessionalRecovery::MergeRefsByType(std::string_view typeFilter, FoundRefs* out) {
    FoundRefBuilder builder;
    std::vector<uint64_t> hashes;
    FileStartIndex starts;
    SameFileIndex sameFiles;
    // No part takes more than it holds.
    const uint64_t most = GetItemCount();
    builder.Reserve(most);
    try {
        hashes.reserve(static_cast<size_t>(std::min<uint64_t>(most, hashes.max_size())));
    } catch (const std::bad_alloc&) {
        // Grown as the hashes come instead.
    }
    const auto take = [&](uint8_t part) {
        return [&builder, &hashes, part](uint32_t number, const FoundFile& record) {
            builder.Add(part, number, record);
            hashes.push_back(FindHash(record));
        };
    };
    // A search the user cancelled ends with the cancel, with what was gathered so far.
    ErrorCode result = err::kSuccess;
    for (const uint8_t part : {kFastPart, kFatPart, kNtfsPart}) {
        ScanLogEngine* engine = LogPart(part);
        if (engine == nullptr)
            continue;
        result = engine->VisitByType(typeFilter, [&, keep = take(part)](uint32_t number,
                                                                        const FoundFile& record) {
            keep(number, record);
            uint64_t sector = 0;
            if (FirstDataSector(record, &sector)) {
                starts.Add(sector, NameExtension(record.Name()));
                // Empty files share their start with whatever follows them.
                if (record.isFolder == 0 && record.size != 0)
                    sameFiles.Add(sector, record.size, static_cast<uint32_t>(builder.size() - 1));
            }
        });
        if (result != err::kSuccess)
            break;
    }
    if (result == err::kSuccess) {
        result = carver_.VisitByType(
            typeFilter, [&, keep = take(kCarvedPart)](uint32_t number, const FoundFile& carved) {
                if (!starts.Covers(carved.entrySector, NameExtension(carved.Name())))
                    keep(number, carved);
            });
    }
    if (result == err::kNotEnoughMemory)
        return result;
    starts = FileStartIndex();

    const FoundRecordReader read = [this](std::span<const FoundRef> refs,
                                          std::vector<FoundFile>* records) {
        return ReadFound(refs, records);
    };
    std::vector<bool> repeated;
    ErrorCode merged = FlagRepeatedFinds(builder, hashes, read, &repeated);
    hashes = {};
    if (merged == err::kSuccess)
        merged = FlagSameFiles(builder, sameFiles.Groups(), read, &repeated);
    builder.Drop(repeated);
    repeated = {};
    const ErrorCode sorted = builder.Finish(read, out);
    if (merged == err::kSuccess)
        merged = sorted;
    return result != err::kSuccess ? result : merged;
}

ErrorCode CProfessionalRecovery::FlagSameFiles(const FoundRefBuilder& builder,
                                               const std::vector<std::vector<uint32_t>>& groups,
                                               const FoundRecordReader& read,
                                               std::vector<bool>* repeated) {
    std::vector<FoundRef> refs;
    std::vector<FoundFile> records;
    std::vector<std::string> paths;
    for (const std::vector<uint32_t>& group : groups) {
        refs.clear();
        std::vector<uint32_t> kept;
        for (const uint32_t index : group) {
            if (!(*repeated)[index]) {
                kept.push_back(index);
                refs.push_back(builder.RefAt(index));
            }
        }
        if (kept.size() < 2)
            continue;
        if (const ErrorCode code = read(refs, &records))
            return code;
        paths.assign(records.size(), std::string());
        for (size_t k = 0; k < records.size(); ++k)
            static_cast<void>(GetFolderPath(&records[k], &paths[k]));
        const size_t best = PreferredCopy(records, paths);
        for (size_t k = 0; k < kept.size(); ++k)
            (*repeated)[kept[k]] = k != best;
    }
    return err::kSuccess;
}

ErrorCode CProfessionalRecovery::ReadFound(std::span<const FoundRef> refs,
                                           std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    try {
        // Each part reads its own records at once; the read ends at the first reference that
        // could not be read, whichever part it belongs to.
        out->resize(refs.size());
        size_t readUpTo = refs.size();
        ErrorCode failure = err::kSuccess;
        const auto fail = [&](size_t at, ErrorCode code) {
            if (at < readUpTo) {
                readUpTo = at;
                failure = code;
            }
        };
        const std::array<ScanLogEngine*, 4> logs = {LogPart(kFastPart), LogPart(kFatPart),
                                                    LogPart(kNtfsPart), LogPart(kCarvedPart)};
        for (size_t i = 0; i < refs.size(); ++i) {
            if (refs[i].part >= logs.size() || logs[refs[i].part] == nullptr) {
                fail(i, err::kInvalidParameter);
                break;
            }
        }
        std::vector<size_t> places;
        std::vector<uint32_t> numbers;
        std::vector<FoundFile> records;
        for (const uint8_t part : {kFastPart, kFatPart, kNtfsPart, kCarvedPart}) {
            places.clear();
            numbers.clear();
            for (size_t i = 0; i < readUpTo; ++i) {
                if (refs[i].part == part) {
                    places.push_back(i);
                    numbers.push_back(refs[i].recordNumber);
                }
            }
            if (places.empty())
                continue;
            const ErrorCode code = logs[part]->ReadLogRecords(numbers, &records);
            for (size_t k = 0; k < records.size(); ++k)
                (*out)[places[k]] = records[k];
            if (records.size() < places.size())
                fail(places[records.size()], code != err::kSuccess ? code : err::kReadFault);
        }
        out->resize(readUpTo);
        return failure;
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
}

ErrorCode CProfessionalRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                                   std::span<uint8_t> buffer, size_t* byteCount,
                                                   PercentCallback callback, void* user) {
    if (item == nullptr)
        return err::kInvalidParameter;
    IFileRecoveryParse* part = PartOf(item->engineKind);
    if (part == nullptr)
        return err::kSuccess;
    return part->ExtractForPreview(item, path, buffer, byteCount, callback, user);
}

}  // namespace torvane
