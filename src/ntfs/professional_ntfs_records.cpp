// The lost-record engine's work on single records: the sweep's records, the ancestor walk, the
// folder pass and the restricted search for a record's data runs.
#include <algorithm>
#include <cctype>
#include <string>

#include "ntfs/file_record.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "ntfs/stream_records.h"
#include "platform/binary.h"
#include "results/log_names.h"
#include "results/relation.h"

namespace torvane {
namespace {

constexpr int kSweepPass = 0;
constexpr int kFolderPass = 1;
constexpr uint32_t kMftRecordNumber = 0;
// No real folder tree is this deep; a longer chain is damage that has escaped the loop check.
constexpr uint32_t kMaxFolderDepth = 1024;
// The ancestor cache is dropped when it grows past this many records, bounding its memory.
constexpr size_t kFactsCacheLimit = 1 << 20;

bool IsMftName(std::string_view name) {
    constexpr std::string_view kMft = "$MFT";
    return name.size() == kMft.size() &&
           std::equal(name.begin(), name.end(), kMft.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// First-attribute offset and bytes in use in order and inside the record.
bool HeaderFits(std::span<const uint8_t> record, size_t recordSize, bool bytesInUseBelowSize) {
    const size_t first = LoadLe16(record, mft::kFirstAttributeOffset);
    const size_t inUse = LoadLe32(record, mft::kBytesInUseOffset);
    if (first > inUse)
        return false;
    return bytesInUseBelowSize ? inUse < recordSize : inUse <= recordSize;
}

}  // namespace

ErrorCode CProfessionalNtfsRecovery::StartLog(std::string_view logName) {
    folderList_.clear();
    folderListed_.clear();
    factsCache_.clear();
    const ErrorCode code = OpenNewStore(
        logName.empty() ? LogNameNow(kProNtfsLogPrefix, static_cast<int64_t>(partitionStart_))
                        : std::string(logName));
    // A reopened log already holds the folders of the earlier part of the scan: they are not
    // written a second time.
    for (const DirectoryInfo& folder : store_->DirectoryInfos())
        folderListed_.insert(folder.folderId);
    return code;
}

ErrorCode CProfessionalNtfsRecovery::ReadRecord(uint64_t sector, std::span<uint8_t> record) {
    return volume_.ReadMftRecord(sector, record);
}

ErrorCode CProfessionalNtfsRecovery::FindAttributeRuns(uint64_t sector,
                                                       std::vector<MftExtent>* runs,
                                                       std::u16string_view stream) {
    if (runs == nullptr || !volume_.IsAttached())
        return err::kInvalidParameter;
    std::vector<uint8_t> record(static_cast<size_t>(recordSize_));
    if (const ErrorCode code = ReadRecord(sector, record))
        return code;
    if (!HasFileSignature(record))
        return mft_err::kNoSignature;
    ApplyFixups(record, static_cast<uint32_t>(bytesPerSector_));
    if (LoadLe16(record, mft::kFirstAttributeOffset) >= record.size())
        return err::kInvalidParameter;
    AttributeWalker walker(record, record.size());
    MftAttribute attribute;
    while (walker.Next(&attribute)) {
        // Attribute lists are not followed: the data may lie in records this engine cannot place.
        if (attribute.type == mft::kAttributeList)
            return mft_err::kNoAttribute;
    }
    if (!FindDataStream(record, record.size(), stream, &attribute))
        return mft_err::kNoAttribute;
    DecodeRunList(attribute, runs);
    return err::kSuccess;
}

void CProfessionalNtfsRecovery::AddPlaceholder(uint32_t locator) {
    FoundFile placeholder;
    placeholder.driveLetter = driveLetter_;
    placeholder.engineKind = engine_kind::kProfessionalNtfs;
    placeholder.isFolder = 1;
    placeholder.contentOk = 1;
    placeholder.locator = locator;
    placeholder.clusterSize = static_cast<uint32_t>(clusterGuess_ * bytesPerSector_);
    placeholder.SetName("LostFolder" + std::to_string(locator));
    if (store_->Append(&placeholder) != err::kSuccess)
        return;
    store_->Relate(MakeRelationKey(mft::kRootFolder, 0),
                   static_cast<int32_t>(placeholder.recordNumber), locator, placeholder.Name());
}

ErrorCode CProfessionalNtfsRecovery::ProcessRecord(std::span<const uint8_t> record, uint64_t sector,
                                                   int pass, uint32_t requested) {
    if (!store_ || !volume_.IsAttached())
        return err::kInvalidHandle;
    const bool directory = IsMftDirectoryRecord(record);
    if (pass == kSweepPass && directory)
        return err::kSuccess;
    if (!HasFileSignature(record)) {
        if (pass == kFolderPass)
            AddPlaceholder(requested);
        return mft_err::kNoSignature;
    }
    // A record cut short at the end of the source is parsed as far as it goes.
    std::span<uint8_t> buffer(recordBuffer_);
    const size_t have = std::min(record.size(), buffer.size());
    std::copy_n(record.begin(), have, buffer.begin());
    std::fill(buffer.begin() + static_cast<ptrdiff_t>(have), buffer.end(), uint8_t{0});
    ApplyFixups(buffer, static_cast<uint32_t>(bytesPerSector_));

    const uint32_t number = LoadLe32(buffer, mft::kRecordNumberOffset);
    const uint32_t placeholderLocator = requested != 0 ? requested : number;
    FileRecordInfo info;
    // Bytes in use beyond what was handed over (a record cut at the end of the source) are
    // unknown, not zeros.
    const bool intact = HeaderFits(buffer, buffer.size(), false) &&
                        LoadLe32(buffer, mft::kBytesInUseOffset) <= have &&
                        ReadFileRecordInfo(buffer, &info);
    const bool otherRecord = requested != 0 && number != requested;
    if (pass == kFolderPass && (!directory || !intact || !info.hasName || otherRecord)) {
        // Whatever lies where the folder should be is not it (another file, or a folder of
        // another number after the MFT was reused): its files hang below a placeholder.
        AddPlaceholder(placeholderLocator);
        return intact ? err::kSuccess : err::kInvalidParameter;
    }
    if (!intact)
        return err::kInvalidParameter;
    if (!info.hasName)
        return err::kSuccess;
    if (number == kMftRecordNumber) {
        std::vector<MftExtent> runs;
        // The map is bounded: every file record is tested against each entry, and each holds a
        // run list. Further MFTs beyond the bound are damage or planted records.
        const bool room = mftMap_.size() < kMftMapLimit || mftMap_.count(sector) != 0;
        if (pass == kSweepPass && room && IsMftName(info.name) &&
            FindAttributeRuns(sector, &runs) == err::kSuccess) {
            mftMap_[sector] = std::move(runs);
        }
        return err::kSuccess;
    }
    if (number < mft::kFirstUserRecord)
        return err::kSuccess;
    // The system files kept in $Extend carry their data in named streams and indexes, not in
    // file data a user could want back.
    if (pass == kSweepPass && info.parent == mft::kExtendFolder)
        return err::kSuccess;

    if (const int guess = ClusterGuessFromRecord(buffer, recordSize_, bytesPerSector_))
        clusterGuess_ = guess;
    const MftAttribution owner =
        AttributeRecord(mftMap_, number, sector, clusterGuess_, sectorsPerRecord_, partitionStart_);
    FoundFile item;
    item.driveLetter = driveLetter_;
    item.engineKind = engine_kind::kProfessionalNtfs;
    item.isFolder = pass == kFolderPass ? 1 : 0;
    item.isDeleted = (RecordFlags(buffer) & mft::kFlagInUse) == 0 ? 1 : 0;
    item.contentOk = 1;
    item.locator = number;
    item.clusterSize = static_cast<uint32_t>(clusterGuess_ * bytesPerSector_);
    item.creationTime = info.creationTime;
    item.accessTime = info.accessTime;
    item.writeTime = info.writeTime;
    item.size = info.size;
    item.entrySector = sector;
    item.partitionStart = owner.partitionStart;
    item.SetName(info.name);

    uint32_t depth = 0;
    // A parent that cannot be read ends the chain; the file is still listed at the levels met.
    static_cast<void>(WalkAncestors(info.parent, owner.partitionStart,
                                    static_cast<uint32_t>(clusterGuess_), owner.extents, &depth));
    if (pass == kSweepPass)
        item.contentOk = CheckNtfsContent(volume_, RunFinder(), item);
    if (const ErrorCode code = store_->Append(&item))
        return code;
    const RelationKey key = MakeRelationKey(info.parent, depth);
    if (pass == kFolderPass) {
        store_->Relate(key, static_cast<int32_t>(item.recordNumber), number, item.Name());
        return err::kSuccess;
    }
    store_->Relate(key, static_cast<int32_t>(item.recordNumber), number);
    return AppendStreamRecords(*store_, key, item, info, [this](const FoundFile& stream) {
        return CheckNtfsContent(volume_, RunFinder(), stream);
    });
}

const CProfessionalNtfsRecovery::FolderFacts& CProfessionalNtfsRecovery::Facts(uint64_t sector) {
    const auto cached = factsCache_.find(sector);
    if (cached != factsCache_.end())
        return cached->second;
    if (factsCache_.size() >= kFactsCacheLimit)
        factsCache_.clear();
    FolderFacts facts;
    std::vector<uint8_t> record(static_cast<size_t>(recordSize_));
    facts.code = ReadRecord(sector, record);
    if (facts.code == err::kSuccess && HasFileSignature(record) && IsMftDirectoryRecord(record)) {
        ApplyFixups(record, static_cast<uint32_t>(bytesPerSector_));
        facts.number = LoadLe32(record, mft::kRecordNumberOffset);
        facts.directory = true;
        FileRecordInfo info;
        if (LoadLe16(record, mft::kFirstAttributeOffset) >= record.size() ||
            !HeaderFits(record, record.size(), true)) {
            facts.code = err::kInvalidParameter;
        } else if (ReadFileRecordInfo(record, &info) && info.hasName) {
            // The chain goes on only through a record the folder pass turns into a folder.
            facts.hasParent = true;
            facts.parent = info.parent;
        }
    }
    return factsCache_.emplace(sector, facts).first->second;
}

ErrorCode CProfessionalNtfsRecovery::WalkAncestors(uint32_t number, uint64_t partitionStart,
                                                   uint32_t sectorsPerCluster,
                                                   const std::vector<MftExtent>& extents,
                                                   uint32_t* depth) {
    visited_.clear();
    uint32_t n = number;
    while (n != mft::kRootFolder && *depth < kMaxFolderDepth) {
        visited_.insert(n);
        if (folderListed_.insert(n).second)
            folderList_.push_back({n, sectorsPerCluster, partitionStart, extents});
        ++*depth;
        const uint64_t sector =
            partitionStart +
            MapRecordThroughExtents(n, sectorsPerRecord_, extents, sectorsPerCluster);
        const FolderFacts& facts = Facts(sector);
        if (facts.code != err::kSuccess)
            return facts.code;
        // A record that is not the folder it should be ends the chain.
        if (!facts.directory || facts.number != n || !facts.hasParent)
            return err::kSuccess;
        // The visited set ends loops in damaged parent chains.
        if (!visited_.insert(facts.parent).second)
            return err::kSuccess;
        n = facts.parent;
    }
    return err::kSuccess;
}

ErrorCode CProfessionalNtfsRecovery::FolderPass() {
    if (!store_ || !volume_.IsAttached())
        return err::kInvalidHandle;
    std::vector<uint8_t> record(static_cast<size_t>(recordSize_));
    ErrorCode firstError = err::kSuccess;
    // Each folder is listed once, so the pass ends even though walks may still add folders.
    for (size_t i = 0; i < folderList_.size(); ++i) {
        const NtfsFolderRef folder = folderList_[i];
        const uint64_t sector = folder.partitionStart +
                                MapRecordThroughExtents(folder.number, sectorsPerRecord_,
                                                        folder.extents, folder.sectorsPerCluster);
        // A folder whose record cannot be read becomes a placeholder (the record reads as zeros)
        // and the pass goes on: one bad sector must not hide the files of every later folder.
        // The first failed read of the source is returned at the end; a sector past the source
        // (a parent number from a damaged record) is no fault of the source.
        const ErrorCode code = ReadRecord(sector, record);
        if (code != err::kSuccess && code != err::kInvalidParameter && firstError == err::kSuccess)
            firstError = code;
        // A damaged record becomes a placeholder inside ProcessRecord; past the most records a
        // log can number (2^31 - 1) nothing more is kept.
        static_cast<void>(ProcessRecord(record, sector, kFolderPass, folder.number));
    }
    return firstError;
}

}  // namespace torvane
