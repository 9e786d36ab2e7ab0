// The scan: the file pass over the whole MFT, the ancestor walk and the folder pass.
#include <algorithm>
#include <optional>
#include <string>

#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_copy.h"
#include "ntfs/file_data.h"
#include "ntfs/file_record.h"
#include "ntfs/stream_records.h"
#include "platform/binary.h"
#include "platform/time.h"
#include "results/log_names.h"
#include "results/relation.h"

namespace torvane {
namespace {

constexpr uint64_t kEstimateIntervalMs = 5000;
constexpr int kFilePass = 0;
constexpr int kFolderPass = 1;

}  // namespace

ErrorCode CFastNtfsRecovery::Scan(std::string_view existingLog) {
    folderList_.clear();
    folderListed_.clear();
    ancestorCache_.clear();
    if (!existingLog.empty())
        return OpenNewStore(existingLog);
    if (const ErrorCode open = OpenResult())
        return open;
    // A log that cannot be opened would take no records: scanning into it would report an empty
    // success, so its error is the scan's result.
    if (const ErrorCode code =
            OpenNewStore(LogNameNow(kFastLogPrefix, static_cast<int64_t>(partitionStart_))))
        return code;
    int secondsLeft = -1;
    // Records that cannot be written are lost to the log: the scan fails with that, after a
    // cancel too, since the log kept for the listings is incomplete.
    if (const ErrorCode code = FilePass(&secondsLeft))
        return FirstError(store_->FlushStore(), code);
    FolderPass();
    if (const ErrorCode code = store_->FlushStore())
        return code;
    if (const int stop = callbacks_.Progress(100, secondsLeft))
        return stop;
    return err::kSuccess;
}

ErrorCode CFastNtfsRecovery::FilePass(int* secondsLeft) {
    if (!volume_.IsAttached())
        return err::kSuccess;
    const NtfsGeometry& g = volume_.geometry();
    const auto spc = static_cast<uint64_t>(g.sectorsPerCluster);
    uint64_t total = 0;
    for (const MftExtent& e : volume_.mftExtents())
        total = std::max(total, total + SaturatingProduct(e.length, spc));
    const uint64_t chunkSectors = chunkBuffer_.size() / g.bytesPerSector;
    const uint64_t startMs = TickCountMs();
    uint64_t lastEstimateMs = startMs;
    uint64_t done = 0;
    uint64_t mftSectorsRead = 0;
    uint64_t cluster = 0;
    for (const MftExtent& extent : volume_.mftExtents()) {
        cluster += static_cast<uint64_t>(extent.delta);
        const uint64_t extentStart = partitionStart_ + cluster * spc;
        const uint64_t extentSectors = SaturatingProduct(extent.length, spc);
        if (extent.sparse) {
            // A hole in a damaged MFT holds no records; it is passed over at once.
            done = std::max(done, done + extentSectors);
            continue;
        }
        // An MFT is never larger than its volume: damaged runs cannot make the pass read more.
        if (mftSectorsRead >= sectorCount_)
            break;
        const uint64_t readable = std::min(extentSectors, sectorCount_ - mftSectorsRead);
        for (uint64_t offset = 0; offset < readable;) {
            const uint64_t sectors = std::min(chunkSectors, readable - offset);
            uint64_t got = 0;
            if (const ErrorCode code =
                    volume_.ReadVolumeSectors(extentStart + offset, sectors, chunkBuffer_, &got)) {
                return code;
            }
            const uint64_t firstNumber = (done + offset) / g.sectorsPerRecord;
            const uint64_t records = got / g.sectorsPerRecord;
            for (uint64_t i = 0; i < records && firstNumber + i <= UINT32_MAX; ++i) {
                // A damaged record is skipped, and so is one past the most records a log can
                // number (2^31 - 1); the pass goes on with the next one.
                static_cast<void>(ParseMftRecord(
                    static_cast<uint32_t>(firstNumber + i),
                    std::span<uint8_t>(chunkBuffer_).subspan(i * g.recordSize, g.recordSize),
                    kFilePass));
            }
            mftSectorsRead += sectors;
            offset += sectors;
            const uint64_t passed = done + offset;
            const uint64_t now = TickCountMs();
            if (now - lastEstimateMs >= kEstimateIntervalMs && callbacks_.scale == 100) {
                const uint64_t elapsed = (now - startMs) / 1000;
                uint64_t speed = elapsed > 0 ? passed * g.bytesPerSector / elapsed : 0;
                if (speed == 0)
                    speed = 1;
                *secondsLeft = static_cast<int>(
                    std::min<uint64_t>((total - passed) * g.bytesPerSector / speed, INT32_MAX));
                lastEstimateMs = now;
            }
            const int percent = total > 0 ? static_cast<int>(static_cast<double>(passed) * 100.0 /
                                                             static_cast<double>(total))
                                          : 100;
            if (const int stop = callbacks_.Progress(percent, *secondsLeft))
                return stop;
        }
        done = std::max(done, done + extentSectors);
    }
    return err::kSuccess;
}

void CFastNtfsRecovery::FolderPass() {
    std::vector<uint8_t> record(volume_.recordSize());
    // The list can still grow while it is walked: a folder's own chain is walked again.
    for (size_t i = 0; i < folderList_.size(); ++i) {
        const uint32_t number = folderList_[i];
        // An unreadable record reads as zeros and so becomes a placeholder; a damaged one is
        // skipped as in the file pass.
        static_cast<void>(volume_.ReadMftRecord(volume_.MftRecordToSector(number), record));
        static_cast<void>(ParseMftRecord(number, record, kFolderPass));
    }
}

void CFastNtfsRecovery::AddPlaceholder(uint32_t number) {
    FoundFile placeholder;
    placeholder.driveLetter = driveLetter_;
    placeholder.engineKind = engine_kind::kFastNtfs;
    placeholder.isFolder = 1;
    placeholder.contentOk = 1;
    placeholder.locator = number;
    placeholder.clusterSize = kPlaceholderClusterSize;
    placeholder.SetName("LostFolder" + std::to_string(number));
    if (store_->Append(&placeholder) != err::kSuccess)
        return;
    store_->Relate(MakeRelationKey(mft::kRootFolder, 0),
                   static_cast<int32_t>(placeholder.recordNumber), number, placeholder.Name());
}

ErrorCode CFastNtfsRecovery::ParseMftRecord(uint32_t number, std::span<uint8_t> record, int pass) {
    const uint16_t flags = RecordFlags(record);
    if (pass == kFilePass && flags != 0)
        return err::kSuccess;
    const bool asFolder = pass == kFolderPass && (flags & mft::kFlagDirectory) != 0;
    if (!HasFileSignature(record)) {
        if (pass == kFolderPass)
            AddPlaceholder(number);
        return mft_err::kNoSignature;
    }
    volume_.ApplyFixups(record);
    FileRecordInfo parsed;
    const bool intact = ReadFileRecordInfo(record, &parsed);
    if (pass == kFolderPass && (!asFolder || !intact || !parsed.hasName)) {
        // The record no longer is the folder the files name as their parent.
        AddPlaceholder(number);
        return intact ? err::kSuccess : err::kInvalidParameter;
    }
    if (!intact)
        return err::kInvalidParameter;
    if (!parsed.hasName || number < mft::kFirstUserRecord)
        return err::kSuccess;

    FoundFile item;
    item.driveLetter = driveLetter_;
    item.engineKind = engine_kind::kFastNtfs;
    item.isFolder = pass == kFolderPass ? 1 : 0;
    // A folder is listed also when it only leads to deleted files: its own record tells.
    item.isDeleted = (flags & mft::kFlagInUse) == 0 ? 1 : 0;
    item.contentOk = 1;
    item.locator = number;
    item.clusterSize = static_cast<uint32_t>(volume_.geometry().ClusterBytes());
    item.creationTime = parsed.creationTime;
    item.accessTime = parsed.accessTime;
    item.writeTime = parsed.writeTime;
    item.size = parsed.size;
    item.entrySector = volume_.MftRecordToSector(number);
    item.partitionStart = partitionStart_;
    item.SetName(parsed.name);

    uint32_t depth = 0;
    // An unreadable ancestor ends the chain; the file is still listed at the levels met.
    static_cast<void>(WalkAncestors(parsed.parent, &depth));
    if (pass == kFilePass)
        item.contentOk = CheckContent(item);
    if (const ErrorCode code = store_->Append(&item))
        return code;
    const RelationKey key = MakeRelationKey(parsed.parent, depth);
    if (pass == kFolderPass) {
        store_->Relate(key, static_cast<int32_t>(item.recordNumber), number, item.Name());
        return err::kSuccess;
    }
    store_->Relate(key, static_cast<int32_t>(item.recordNumber), number);
    AddListedStreams(volume_, record, &parsed);
    return AppendStreamRecords(*store_, key, item, parsed,
                               [this](const FoundFile& stream) { return CheckContent(stream); });
}

const CFastNtfsRecovery::AncestorFacts& CFastNtfsRecovery::Facts(uint32_t number) {
    const auto cached = ancestorCache_.find(number);
    if (cached != ancestorCache_.end())
        return cached->second;
    AncestorFacts facts;
    std::vector<uint8_t> record(volume_.recordSize());
    uint64_t sector = 0;
    if (volume_.LocateRecord(number, &sector) && volume_.LoadRecord(sector, record) == 0) {
        facts.readable = true;
        facts.directory = (RecordFlags(record) & mft::kFlagDirectory) != 0;
        // The chain goes on only through a record the folder pass can turn into a folder; one it
        // shows as a placeholder under the root must end the chain, or the files below would be
        // related deeper than the placeholder's children are listed.
        FileRecordInfo info;
        if (facts.directory && ReadFileRecordInfo(record, &info) && info.hasName) {
            facts.hasParent = true;
            facts.parent = info.parent;
        }
    }
    return ancestorCache_.emplace(number, facts).first->second;
}

ErrorCode CFastNtfsRecovery::WalkAncestors(uint32_t parent, uint32_t* depth) {
    visited_.clear();
    uint32_t n = parent;
    while (n != mft::kRootFolder) {
        visited_.insert(n);
        if (folderListed_.insert(n).second)
            folderList_.push_back(n);
        ++*depth;
        const AncestorFacts& facts = Facts(n);
        if (!facts.readable)
            return mft_err::kNoSignature;
        // A record that is no directory ends the chain; the folder pass shows a placeholder.
        if (!facts.directory || !facts.hasParent)
            return err::kSuccess;
        // The visited set ends loops in damaged parent chains.
        if (!visited_.insert(facts.parent).second)
            return err::kSuccess;
        n = facts.parent;
    }
    return err::kSuccess;
}

uint32_t CFastNtfsRecovery::CheckContent(const FoundFile& file) {
    return CheckNtfsContent(volume_, RunFinder(), file);
}

}  // namespace torvane
