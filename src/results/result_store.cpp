#include "results/result_store.h"

#include <fcntl.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <new>
#include <unordered_set>

#include "engine/file_types.h"
#include "platform/binary.h"
#include "platform/text.h"
#include "results/listing_order.h"
#include "results/piece_reader.h"
#include "results/record_reader.h"
#include "results/scan_log_registry.h"
#include "results/type_search.h"

namespace torvane {

namespace {

constexpr unsigned kLogFileMode = 0600;
// Marks a record without a known parent in the parent index. The value is also a possible key,
// which ParentKeyOf has to check for separately.
constexpr RelationKey kNoParent = std::numeric_limits<RelationKey>::max();

// The name is joined to the log folder: a slash or a dot name could lead elsewhere, and a NUL
// would cut the path short. The character set is passed with its length 2, since otherwise the
// literal would end at its own NUL.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Pictures whose content check failed are hidden from listings and searches.
bool IsHiddenPicture(const FoundFile& record) {
    if (record.contentOk != 0)
        return false;
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(record.Name(), &hasDot);
    return hasDot && ExtensionInList(extension, PhotoTypeList);
}

ErrorCode ReadSmallFile(FileHandle& file, std::vector<uint8_t>* bytes) {
    uint64_t size = 0;
    if (const ErrorCode code = file.Size(&size))
        return code;
    return ReadWholeFile(file, size, bytes);
}

// Replaces a companion file whole: the new bytes go to a hidden file beside it, which is then
// renamed over it and becomes `file`. Rewritten in place, a crash (or a power cut before the next
// sync) could leave the start of the new text over the rest of the old one.
ErrorCode Replace(const std::filesystem::path& path, FileHandle* file,
                  std::span<const uint8_t> bytes) {
    const std::filesystem::path temp =
        path.parent_path() / ("." + path.filename().string() + ".new");
    FileHandle replacement;
    if (const ErrorCode code = FileHandle::OpenReadWrite(temp, &replacement, kLogFileMode))
        return code;
    ErrorCode code = replacement.Truncate(0);
    code = FirstError(code, WriteAt(replacement, 0, bytes));
    std::error_code ec;
    if (code == err::kSuccess) {
        std::filesystem::rename(temp, path, ec);
        if (ec)
            code = ErrorFromErrno(ec.value(), IoDirection::kWrite);
    }
    if (code != err::kSuccess) {
        std::filesystem::remove(temp, ec);
        return code;
    }
    *file = std::move(replacement);
    return err::kSuccess;
}

}  // namespace

ResultStore::ResultStore(ScanLogRegistry& registry) : registry_(registry) {}

// Closing flushes but has no way to report an error here; a caller who needs the outcome must call
// FlushStore before.
ResultStore::~ResultStore() {
    CloseStore();
}

ErrorCode ResultStore::OpenStore(std::string_view logName) {
    // Comes before the name check, so a refused name also leaves the previous log closed.
    CloseStore();
    if (!IsPlainFileName(logName))
        return err::kInvalidName;

    const std::string folder = registry_.CurrentLogFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec && ec != std::errc::file_exists)
        return SetLastErrorFromErrno(ec.value());

    mainPath_ = std::filesystem::path(folder) / std::string(logName);
    relationPath_ = mainPath_.string() + std::string(kRelationSuffix);
    dirInfoPath_ = mainPath_.string() + std::string(kDirInfoSuffix);

    // Handles and parsed data are gathered in locals and moved into the members at the end, so an
    // early return does not leave a half-opened log behind.
    FileHandle main;
    uint64_t mainSize = 0;
    if (const ErrorCode code = FileHandle::OpenReadWrite(mainPath_, &main, kLogFileMode))
        return code;
    if (const ErrorCode code = main.Size(&mainSize))
        return code;

    FileHandle relation;
    if (const ErrorCode code = FileHandle::OpenReadWrite(relationPath_, &relation, kLogFileMode))
        return code;
    std::vector<uint8_t> bytes;
    if (const ErrorCode code = ReadSmallFile(relation, &bytes))
        return code;
    RelationMap relations;
    ParseRelationText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      &relations);

    // Without its names the log still opens: folder paths then come from the main file.
    std::vector<DirectoryInfo> names;
    FileHandle dirInfo;
    if (FileHandle::OpenReadWrite(dirInfoPath_, &dirInfo, kLogFileMode) == err::kSuccess &&
        ReadSmallFile(dirInfo, &bytes) == err::kSuccess) {
        ParseDirectoryInfo(bytes, &names);
    }

    ErrorCode result = err::kSuccess;
    try {
        // Without this buffer the files and relations are still taken over below, but NextSlot
        // then refuses new records.
        buffer_.assign(kAppendBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        buffer_.clear();
        result = err::kNotEnoughMemory;
    }

    main_ = std::move(main);
    relationFile_ = std::move(relation);
    dirInfoFile_ = std::move(dirInfo);
    relations_ = std::move(relations);
    lastRelatedValid_ = false;
    directoryInfo_ = std::move(names);
    // A trailing partial record is not counted; the next record overwrites it, so record n
    // always stays at (n - 1) * 346.
    const uint64_t wholeRecords = mainSize / kFoundFileSize;
    // Capped because record numbers are signed 32-bit values. A main file of 1000 bytes holds 2
    // whole records; the third is written at 692, over the 308 bytes of the partial one.
    recordsOnDisk_ = std::min<uint64_t>(wholeRecords, std::numeric_limits<int32_t>::max());
    recordCount_ = static_cast<int32_t>(recordsOnDisk_);
    return result;
}

std::span<uint8_t> ResultStore::NextSlot() {
    if (buffer_.empty() || recordCount_ == std::numeric_limits<int32_t>::max())
        return {};
    // A failed spill is kept in spillError_ and reported by every later flush.
    if (bufferUsed_ + kFoundFileSize > buffer_.size())
        static_cast<void>(SpillBuffer());
    const std::span<uint8_t> slot(buffer_.data() + bufferUsed_, kFoundFileSize);
    bufferUsed_ += kFoundFileSize;
    recordCount_ += 1;
    return slot;
}

ErrorCode ResultStore::Append(FoundFile* record) {
    const std::span<uint8_t> slot = NextSlot();
    if (slot.empty())
        return err::kNotEnoughMemory;
    // NextSlot has already raised the count, so the first record of an empty log gets number 1.
    // The caller's record receives the number too, ready for relating it.
    record->recordNumber = static_cast<uint32_t>(recordCount_);
    EncodeFoundFile(*record, std::span<uint8_t, kFoundFileSize>(slot.data(), kFoundFileSize));
    return err::kSuccess;
}

// Reserving the main file's space ahead in large steps spares the file system an allocation at
// every 69200-byte spill. The reservation lies past the end of the file, so its size and content
// stay exactly the records written; closing the store gives back what was not used.
void ResultStore::ReserveAhead(uint64_t end) {
    constexpr uint64_t kReserveStep = 64ULL << 20;
    if (!reserveWorks_ || end <= reservedTo_)
        return;
    // The first reservation starts at the write position, later ones where the last ended. In an
    // empty log a first spill of 69200 bytes reserves 0 to 67178064, and spills ending within that
    // range return early above.
    const uint64_t from = std::max(reservedTo_, recordsOnDisk_ * kFoundFileSize);
    const uint64_t to = end + kReserveStep;
    if (::fallocate(main_.fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                    static_cast<off_t>(to - from)) != 0) {
        // A refusal is not an error of the log: writes then simply allocate as they go, and no
        // further attempt is made until the store is closed.
        reserveWorks_ = false;
        return;
    }
    reservedTo_ = to;
}

void ResultStore::ReleaseReservation() {
    uint64_t size = 0;
    // A reservation that cannot be given back only keeps disk space allocated past the end of
    // the file; the records and the file's size are unchanged.
    if (reservedTo_ != 0 && main_.Size(&size) == err::kSuccess && reservedTo_ > size)
        static_cast<void>(main_.Truncate(size));
    reservedTo_ = 0;
}

// Moves the buffered records from memory to the end of the file's whole records. recordCount_
// stays equal to recordsOnDisk_ plus the records in the buffer, so both fields below must change
// together.
ErrorCode ResultStore::SpillBuffer() {
    if (bufferUsed_ == 0)
        return err::kSuccess;
    ReserveAhead(recordsOnDisk_ * kFoundFileSize + bufferUsed_);
    const ErrorCode code = WriteAt(main_, recordsOnDisk_ * kFoundFileSize,
                                   std::span<const uint8_t>(buffer_.data(), bufferUsed_));
    // Even a failed write keeps the records' places, so later records stay at their offsets.
    // The records it held are lost to the log: every later flush reports the failure.
    recordsOnDisk_ += bufferUsed_ / kFoundFileSize;
    bufferUsed_ = 0;
    // The first error is kept; later spills do not replace it.
    if (code != err::kSuccess && spillError_ == err::kSuccess)
        spillError_ = code;
    return code;
}

void ResultStore::Relate(RelationKey parent, int32_t childRecordNumber, uint32_t childLocator,
                         std::optional<std::string_view> folderName) {
    // Children of one folder often follow each other, so the last entry is remembered to save a
    // lookup. Inserting into a std::map leaves its iterators valid; clearing the map does not,
    // which is why CloseStore resets the flag.
    if (!lastRelatedValid_ || lastRelated_->first != parent) {
        lastRelated_ = relations_.try_emplace(parent).first;
        lastRelatedValid_ = true;
    }
    lastRelated_->second.push_back(childRecordNumber);
    relationsChanged_ = true;
    if (parentIndexBuilt_ && childRecordNumber >= 1) {
        const auto number = static_cast<size_t>(childRecordNumber);
        if (number >= parentIndex_.size() && number <= StoredCount())
            parentIndex_.resize(StoredCount() + 1, kNoParent);
        // Keeps the smallest key, as BuildParentIndex does: a record listed under 9 and then under
        // 5 belongs to 5 whether the index was built before or after.
        if (number < parentIndex_.size() &&
            (parentIndex_[number] == kNoParent || parent < parentIndex_[number])) {
            parentIndex_[number] = parent;
        }
    }
    if (folderName) {
        DirectoryInfo info;
        info.folderId = childLocator;
        info.recordNumber = static_cast<uint32_t>(childRecordNumber);
        // The name ends at its first NUL, if it has one, and is cut to leave one byte of the
        // fixed-size field free.
        info.name = std::string(TruncateUtf8(folderName->substr(0, folderName->find('\0')),
                                             kDirectoryInfoNameSize - 1));
        directoryInfo_.push_back(std::move(info));
        dirInfoChanged_ = true;
        // An id met again keeps its first entry, as in FindDirectoryInfo. The index stores
        // positions rather than pointers because the vector may move when it grows.
        if (dirInfoIndexBuilt_)
            dirInfoById_.try_emplace(childLocator, directoryInfo_.size() - 1);
    }
}

ErrorCode ResultStore::FlushStore() {
    if (!IsOpen())
        return err::kInvalidHandle;
    // Its error is kept in spillError_, which is checked next.
    static_cast<void>(SpillBuffer());
    if (spillError_ != err::kSuccess)
        return spillError_;
    ErrorCode result = err::kSuccess;
    if (relationsChanged_) {
        const std::string text = FormatRelationText(relations_);
        result = Replace(
            relationPath_, &relationFile_,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        relationsChanged_ = result != err::kSuccess;
    }
    if (dirInfoChanged_ && dirInfoFile_.IsOpen()) {
        std::vector<uint8_t> bytes(directoryInfo_.size() * kDirectoryInfoSize);
        for (size_t i = 0; i < directoryInfo_.size(); ++i) {
            EncodeDirectoryInfo(directoryInfo_[i],
                                std::span<uint8_t, kDirectoryInfoSize>(
                                    bytes.data() + i * kDirectoryInfoSize, kDirectoryInfoSize));
        }
        const ErrorCode code = Replace(dirInfoPath_, &dirInfoFile_, bytes);
        dirInfoChanged_ = code != err::kSuccess;
        if (result == err::kSuccess)
            result = code;
    }
    return result;
}

ErrorCode ResultStore::SyncStore() {
    if (const ErrorCode code = FlushStore())
        return code;
    ErrorCode result = main_.Flush();
    result = FirstError(result, relationFile_.Flush());
    if (dirInfoFile_.IsOpen())
        result = FirstError(result, dirInfoFile_.Flush());
    return result;
}

ErrorCode ResultStore::CutBack(uint64_t records) {
    if (!IsOpen())
        return err::kInvalidHandle;
    if (records > recordsOnDisk_ || bufferUsed_ != 0)
        return err::kInvalidParameter;
    if (const ErrorCode code = main_.Truncate(records * kFoundFileSize))
        return code;
    recordsOnDisk_ = records;
    recordCount_ = static_cast<int32_t>(records);
    const auto kept = [records](int64_t number) {
        return number >= 1 && static_cast<uint64_t>(number) <= records;
    };
    for (auto it = relations_.begin(); it != relations_.end();) {
        std::erase_if(it->second, [&](int32_t number) { return !kept(number); });
        it = it->second.empty() ? relations_.erase(it) : std::next(it);
    }
    std::erase_if(directoryInfo_,
                  [&](const DirectoryInfo& info) { return !kept(info.recordNumber); });
    lastRelatedValid_ = false;
    relationsChanged_ = dirInfoChanged_ = true;
    // The indexes may hold records that are gone: they are built again when next needed.
    mainIndex_.Clear();
    parentIndexBuilt_ = dirInfoIndexBuilt_ = false;
    parentIndex_.clear();
    dirInfoById_.clear();
    return SyncStore();
}

// Key 0 asks for the root, which is the first key of the ordered map: with keys 5 and 4294967336
// it gives 5. Callers may use the returned key in `relations_` without checking again.
std::optional<RelationKey> ResultStore::ResolveKey(RelationKey key) const {
    if (key == 0) {
        if (relations_.empty())
            return std::nullopt;
        return relations_.begin()->first;
    }
    if (relations_.find(key) == relations_.end())
        return std::nullopt;
    return key;
}

ErrorCode ResultStore::ListFolder(RelationKey key, std::vector<FoundFile>* out) {
    out->clear();
    // A failed flush does not stop the listing: what the log still holds is listed, and the
    // flush's error is the result.
    const ErrorCode flushed = FlushStore();
    const std::optional<RelationKey> resolved = ResolveKey(key);
    if (!resolved)
        return flushed;
    const std::vector<int32_t>& numbers = relations_.find(*resolved)->second;
    const ErrorCode code = ReadRecordsByNumber(main_, recordsOnDisk_, numbers, out);
    out->erase(std::remove_if(out->begin(), out->end(), IsHiddenPicture), out->end());
    SortForListing(out);
    return FirstError(flushed, code);
}

ErrorCode ResultStore::CountFolderFiles(RelationKey key, uint64_t* count) {
    *count = 0;
    // As in ListFolder, a failed flush is the result but does not stop the count.
    const ErrorCode flushed = FlushStore();
    const std::optional<RelationKey> start = ResolveKey(key);
    if (!start)
        return flushed;
    const ErrorCode indexError = mainIndex_.Extend(main_, recordsOnDisk_);
    const uint64_t indexed = mainIndex_.IndexedRecords();

    // The folder records of a key lead to the keys one level deeper. Keys are met breadth first,
    // each once; a key reached through several folder records counts once per record, as a walk
    // through every reference would, but without walking shared subtrees again.
    auto childKey = [&](RelationKey parent, int32_t number) -> std::optional<RelationKey> {
        if (!mainIndex_.IsFolder(static_cast<uint64_t>(number)) ||
            RelationDepth(parent) == std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
        const RelationKey child = MakeRelationKey(mainIndex_.Locator(static_cast<uint64_t>(number)),
                                                  RelationDepth(parent) + 1);
        if (relations_.find(child) == relations_.end())
            return std::nullopt;
        return child;
    };
    std::vector<RelationKey> order{*start};
    std::unordered_set<RelationKey> seen{*start};
    for (size_t next = 0; next < order.size(); ++next) {
        for (const int32_t number : relations_.find(order[next])->second) {
            if (number < 1 || static_cast<uint64_t>(number) > indexed)
                return FirstError(flushed, FirstError(indexError, err::kReadFault));
            if (const auto child = childKey(order[next], number);
                child && seen.insert(*child).second)
                order.push_back(*child);
        }
    }
    // Deeper keys come later in breadth-first order, so totals can be summed from the back.
    std::unordered_map<RelationKey, uint64_t> totals;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        uint64_t total = 0;
        for (const int32_t number : relations_.find(*it)->second) {
            uint64_t add = 1;
            if (mainIndex_.IsFolder(static_cast<uint64_t>(number))) {
                const auto child = childKey(*it, number);
                add = child ? totals[*child] : 0;
            }
            total = add > kMax - total ? kMax : total + add;
        }
        totals[*it] = total;
    }
    *count = totals[*start];
    return flushed;
}

void ResultStore::BuildParentIndex() {
    // Entry n belongs to record n and entry 0 stays unused. Keys are visited in ascending order
    // and the first one stays, so a record in several lists gets the smallest key.
    parentIndex_.assign(StoredCount() + 1, kNoParent);
    for (const auto& [key, numbers] : relations_) {
        for (const int32_t number : numbers) {
            if (number >= 1 && static_cast<size_t>(number) < parentIndex_.size() &&
                parentIndex_[static_cast<size_t>(number)] == kNoParent) {
                parentIndex_[static_cast<size_t>(number)] = key;
            }
        }
    }
    parentIndexBuilt_ = true;
}

// Answers from the index for stored records and searches the lists for other numbers. Both ways
// give the smallest key that lists the number.
std::optional<RelationKey> ResultStore::ParentKeyOf(int32_t recordNumber) {
    auto listedIn = [&](RelationKey key) {
        const auto& numbers = relations_.find(key)->second;
        return std::find(numbers.begin(), numbers.end(), recordNumber) != numbers.end();
    };
    if (!parentIndexBuilt_)
        BuildParentIndex();
    if (recordNumber >= 1 && static_cast<size_t>(recordNumber) < parentIndex_.size()) {
        const RelationKey key = parentIndex_[static_cast<size_t>(recordNumber)];
        if (key != kNoParent)
            return key;
        // The one key the marker cannot stand for.
        if (relations_.count(kNoParent) != 0 && listedIn(kNoParent))
            return kNoParent;
        return std::nullopt;
    }
    // A number no record has: look through the lists themselves.
    for (const auto& entry : relations_) {
        if (listedIn(entry.first))
            return entry.first;
    }
    return std::nullopt;
}

// The pointer leads into `directoryInfo_` and is valid only until Relate adds another name or the
// store is closed.
const DirectoryInfo* ResultStore::FindDirectoryInfo(uint32_t folderId) {
    if (!dirInfoIndexBuilt_) {
        for (size_t i = 0; i < directoryInfo_.size(); ++i)
            dirInfoById_.try_emplace(directoryInfo_[i].folderId, i);
        dirInfoIndexBuilt_ = true;
    }
    const auto found = dirInfoById_.find(folderId);
    return found == dirInfoById_.end() ? nullptr : &directoryInfo_[found->second];
}

ErrorCode ResultStore::ReadRecord(uint32_t recordNumber, FoundFile* out) {
    // Only records already written count, so a caller must flush before asking for one that may
    // still be in the buffer.
    if (recordNumber < 1 || recordNumber > recordsOnDisk_)
        return err::kReadFault;
    FoundFileBytes bytes{};
    if (const ErrorCode code =
            ReadExactAt(main_, static_cast<uint64_t>(recordNumber - 1) * kFoundFileSize, bytes)) {
        return code;
    }
    *out = DecodeFoundFile(bytes);
    return err::kSuccess;
}

ErrorCode ResultStore::FolderChain(const FoundFile* record, std::vector<FoundFile>* out) {
    out->clear();
    if (record == nullptr)
        return err::kInvalidParameter;
    // As in ListFolder, a failed flush is the result but does not stop the walk.
    const ErrorCode flushed = FlushStore();
    // Damaged relations could send the chain round in a circle; every folder is visited once.
    std::unordered_set<uint32_t> visited{record->recordNumber};
    uint32_t current = record->recordNumber;
    while (true) {
        const std::optional<RelationKey> parent = ParentKeyOf(static_cast<int32_t>(current));
        if (!parent || *parent == relations_.begin()->first)
            return flushed;
        const uint32_t folderId = RelationFolder(*parent);
        FoundFile folder;
        if (const DirectoryInfo* info = FindDirectoryInfo(folderId)) {
            folder.isFolder = 1;
            folder.locator = folderId;
            folder.recordNumber = info->recordNumber;
            folder.SetName(info->name);
        } else {
            const ErrorCode indexError = mainIndex_.Extend(main_, recordsOnDisk_);
            const std::optional<uint32_t> number = mainIndex_.FirstFolderWithLocator(folderId);
            if (!number)
                return FirstError(flushed, FirstError(indexError, err::kInvalidParameter));
            if (const ErrorCode code = ReadRecord(*number, &folder))
                return FirstError(flushed, code);
        }
        if (folder.recordNumber == current || !visited.insert(folder.recordNumber).second)
            return flushed;
        out->push_back(folder);
        current = folder.recordNumber;
    }
}

ErrorCode ResultStore::VisitByType(std::string_view filter, const TypeSearchVisitor& visit) {
    if (!IsOpen())
        return err::kSuccess;
    // As in ListFolder, a failed flush is the result but does not stop the search.
    const ErrorCode flushed = FlushStore();
    uint64_t fileSize = 0;
    if (const ErrorCode code = main_.Size(&fileSize))
        return code;
    try {
        return FirstError(flushed,
                          WalkByType(TruncateUtf8(filter, kTypeFilterLimit), fileSize, visit));
    } catch (const std::bad_alloc&) {
        return err::kNotEnoughMemory;
    }
}

ErrorCode ResultStore::SelectByType(std::string_view filter, std::vector<FoundFile>* out) {
    out->clear();
    // Taken records are kept in file order, each with its listing key; the keys are sorted
    // afterwards and the records moved once into their order.
    std::vector<ListingKey> keys;
    const ErrorCode result = VisitByType(filter, [&](uint32_t, const FoundFile& record) {
        out->push_back(record);
        keys.push_back(MakeListingKey(out->back().Name(), static_cast<uint32_t>(out->size() - 1)));
    });
    if (result == err::kNotEnoughMemory) {
        out->clear();
        return result;
    }
    try {
        // `out` no longer grows: the keys can point at the names where it keeps them.
        for (ListingKey& key : keys)
            key.name = (*out)[key.position].name.data();
        SortListingKeys(keys);
        ApplyListingOrder(keys, out);
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
    return result;
}

ErrorCode ResultStore::WalkByType(std::string_view filter, uint64_t fileSize,
                                  const TypeSearchVisitor& visit) {
    // Each thread of the reader examines with its own search (the search caches its verdicts).
    const bool otherAllowed = fileSize < kOtherTypesSizeLimit;
    auto examiner = [](TypeSearch& search) {
        return [&search](std::span<const uint8_t> piece, std::vector<uint32_t>* taken) {
            for (size_t at = 0; at + kFoundFileSize <= piece.size(); at += kFoundFileSize) {
                if (search.Takes(std::span<const uint8_t, kFoundFileSize>(piece.data() + at,
                                                                          kFoundFileSize)))
                    taken->push_back(static_cast<uint32_t>(at));
            }
        };
    };
    TypeSearch searchHere(filter, otherAllowed);
    TypeSearch searchThere(filter, otherAllowed);
    // Pieces of four blocks stay in a core's cache between reading and examining them; progress
    // is still reported per 200-record block.
    constexpr size_t kPieceBytes = 4 * kAppendBufferBytes;
    PieceReader reader(main_, fileSize, kPieceBytes, examiner(searchHere), examiner(searchThere));

    ErrorCode result = err::kSuccess;
    bool stop = false;
    for (uint64_t offset = 0; !stop;) {
        PieceReader::Piece piece;
        if (const ErrorCode code = reader.Next(&piece)) {
            result = code;
            break;
        }
        if (piece.bytes.empty())
            break;
        size_t next = 0;
        for (size_t block = 0; block < piece.bytes.size() && !stop; block += kAppendBufferBytes) {
            const size_t blockEnd = std::min(piece.bytes.size(), block + kAppendBufferBytes);
            for (; next < piece.taken.size() && piece.taken[next] < blockEnd; ++next) {
                const uint32_t at = piece.taken[next];
                visit(static_cast<uint32_t>((offset + at) / kFoundFileSize + 1),
                      DecodeFoundFile(std::span<const uint8_t, kFoundFileSize>(
                          piece.bytes.data() + at, kFoundFileSize)));
            }
            if (findCallback_ != nullptr) {
                const uint64_t done = offset + blockEnd;
                const int percent = static_cast<int>(done * 100 / fileSize);
                if (const int answer = findCallback_(findUser_, percent, 0)) {
                    result = answer;
                    stop = true;
                }
            }
        }
        offset += piece.bytes.size();
    }
    return result;
}

ErrorCode ResultStore::ReadRecords(std::span<const uint32_t> numbers, std::vector<FoundFile>* out) {
    out->clear();
    if (!IsOpen())
        return numbers.empty() ? err::kSuccess : err::kReadFault;
    // As in ListFolder, a failed flush is the result but does not stop the reads.
    const ErrorCode flushed = FlushStore();
    try {
        // Numbers past what a log can hold name no record: 0 makes the reader say so.
        std::vector<int32_t> wanted(numbers.size());
        std::transform(numbers.begin(), numbers.end(), wanted.begin(), [](uint32_t number) {
            return number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                       ? 0
                       : static_cast<int32_t>(number);
        });
        return FirstError(flushed, ReadRecordsByNumber(main_, recordsOnDisk_, wanted, out));
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
}

void ResultStore::CloseStore() {
    if (IsOpen()) {
        // Nobody is left to tell: whoever needs the log complete flushes before closing and
        // checks that flush (every scan does at its end).
        static_cast<void>(FlushStore());
        ReleaseReservation();
    }
    main_.Close();
    relationFile_.Close();
    dirInfoFile_.Close();
    buffer_ = {};
    bufferUsed_ = 0;
    spillError_ = err::kSuccess;
    reserveWorks_ = true;
    recordCount_ = 0;
    recordsOnDisk_ = 0;
    relations_.clear();
    lastRelatedValid_ = false;
    directoryInfo_ = {};
    relationsChanged_ = false;
    dirInfoChanged_ = false;
    mainIndex_.Clear();
    parentIndexBuilt_ = false;
    parentIndex_ = {};
    dirInfoIndexBuilt_ = false;
    dirInfoById_.clear();
}

void ResultStore::SetFindCallback(PercentCallback callback, void* user) {
    // A null callback turns progress reports off; `user` is passed back with each call.
    findCallback_ = callback;
    findUser_ = user;
}

std::string FolderPathFromChain(std::span<const FoundFile> chain) {
    std::string path;
    // FolderChain lists the nearest folder first, so the chain is read backwards: B, A gives
    // "A/B/". An empty chain gives an empty path.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += it->Name();
        path += '/';
    }
    return path;
}

}  // namespace torvane
