#include "disk/disk_enumerator.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "disk/disk_sysfs.h"
#include "disk/mountinfo.h"
#include "disk/partition_table.h"
#include "disk/partition_types.h"
#include "disk/path_volume.h"
#include "disk/sector_source.h"
#include "disk/table_records.h"
#include "disk/whole_disks.h"
#include "platform/file_handle.h"
#include "platform/text.h"

namespace torvane {

namespace fs = std::filesystem;

// One whole disk as this enumeration saw it.
struct DiskEnumerator::Disk {
    int32_t number = -1;
    std::string name;
    bool hasLayout = false;
    DiskLayout layout;
    std::vector<PartitionInfo> partitions;
    // The disk's table as the program reads it, read when first needed; scheme kNone when it
    // holds none or cannot be read.
    bool tableRead = false;
    PartitionTable table;

    const PartitionTable& Table(const fs::path& root) {
        if (!tableRead) {
            tableRead = true;
            SectorSource source;
            if (OpenBlockDevice(DeviceNodeOf(root, name), &source) != err::kSuccess ||
                ReadPartitionTable(source, &table) != err::kSuccess)
                table = PartitionTable{};
        }
        return table;
    }
    // The entry of the table starting at byte `startBytes`; null when there is none.
    const PartitionEntry* EntryAt(const fs::path& root, uint64_t startBytes) {
        const PartitionTable& own = Table(root);
        for (const PartitionEntry& entry : own.partitions) {
            if (!entry.container && entry.startSector * own.sectorSize == startBytes)
                return &entry;
        }
        return nullptr;
    }
};

namespace {

// Gaps are measured from here: the first track holds the partition table.
constexpr uint64_t kFirstUsableSector = 63;

// Sizes clamp to the largest 64-bit value instead of wrapping to a small one. The test for 0 comes
// first because the limit is divided by `a`.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

// A path below the root folder: mount points and sources in mountinfo are absolute.
fs::path UnderRoot(const fs::path& root, const std::string& absolute) {
    // Appending an absolute path with `/` would replace `root`, so the leading slash is dropped
    // first: root "/tmp/t" and "/mnt/usb" give "/tmp/t/mnt/usb".
    return root / fs::path(absolute).relative_path();
}

// Why a node could not be probed, as the disk list shows it.
std::string ProbeProblemOf(const fs::path& node) {
    FileHandle file;
    const ErrorCode rc = FileHandle::OpenReadOnly(node, &file);
    if (rc == err::kAccessDenied)
        return "no permission";
    return rc == err::kSuccess ? "cannot be read" : "cannot be opened";
}

// The type libblkid read from the partition's table entry.
void TakeProbedType(const VolumeProbe& probe, PartitionRecord* record) {
    record->storedType = MbrPartitionTypeOf(probe.partEntryType);
    if (record->storedType != 0) {
        record->typeName = std::string(MbrTypeName(record->storedType));
    } else if (probe.partEntryType.size() == 36) {
        record->typeGuid = ToUpperAscii(probe.partEntryType);
        record->typeName = std::string(GptTypeName(record->typeGuid));
    }
}

// `start` and `length` are already in the disk's own sectors, unlike the byte values AddVolume
// receives. The whole area counts as free.
PartitionRecord UnlistedArea(const std::string& diskName, const std::string& diskNode,
                             int32_t diskNumber, uint64_t start, uint64_t length,
                             uint32_t sectorSize) {
    PartitionRecord record;
    record.driveLetter = kNoDriveLetter;
    record.diskNumber = diskNumber;
    record.partitionNumber = 0;
    record.partitionType = 0;
    record.startSector = start;
    record.sectorCount = length;
    record.totalBytes = SaturatingProduct(length, sectorSize);
    record.freeBytes = record.totalBytes;
    record.usedBytes = 0;
    record.bytesPerSector = sectorSize;
    record.diskName = diskName;
    record.diskDevicePath = diskNode;
    return record;
}

}  // namespace

// AddVolume and GetFileSystemName call prober_ without a null check, so a null argument is
// replaced here.
DiskEnumerator::DiskEnumerator(fs::path root, std::unique_ptr<VolumeProber> prober)
    : root_(std::move(root)), prober_(prober ? std::move(prober) : MakeBlkidProber()) {}

int DiskEnumerator::Enumerate() {
    // Position and list are reset before the first early return, so a failed run leaves no records
    // of an earlier one behind.
    diskIndex_ = 0;
    recordIndex_ = 0;
    lists_.clear();

    std::error_code ec;
    if (!fs::is_directory(root_ / "sys/block", ec))
        return 0;
    // One listing for the whole pass, so disk numbers stay consistent within it.
    std::vector<Disk> disks;
    const std::vector<std::string> names = ListWholeDisks(root_);
    for (size_t i = 0; i < names.size(); ++i) {
        Disk disk;
        // The number is just the index in the listing. GetDiskLength and IsExternalDisk index the
        // same kind of listing with it.
        disk.number = static_cast<int32_t>(i);
        disk.name = names[i];
        disk.hasLayout = ReadDiskLayout(root_, disk.name, &disk.layout);
        disk.partitions = ListPartitions(root_, disk.name);
        disks.push_back(std::move(disk));
    }

    VolumePass(disks);
    // GapPass sweeps each disk from low to high and needs its records in start order. It appends
    // the gaps at the end, hence the second sort; numbering comes last so that it follows the
    // final order.
    SortLists();
    GapPass(disks);
    SortLists();
    NumberRecords();
    return 1;
}

void DiskEnumerator::VolumePass(std::vector<Disk>& disks) {
    const std::vector<MountEntry> mounts = ReadMountInfo(root_);
    for (Disk& disk : disks) {
        for (const PartitionInfo& partition : disk.partitions) {
            PartitionRecord record;
            record.partitionNumber = partition.number;
            record.startSector = partition.startBytes;
            record.sectorCount = partition.lengthBytes;
            record.volumeDevice = partition.device;
            AddVolume(disk, partition.name, std::move(record), mounts);
        }
        if (disk.partitions.empty() && disk.hasLayout &&
            disk.Table(root_).scheme != PartitionScheme::kNone) {
            AddTablePartitions(disk);
        } else if (disk.partitions.empty() && disk.hasLayout) {
            // A file system on the bare disk, as on many sticks and cards.
            PartitionRecord record;
            record.partitionNumber = 0;
            record.startSector = 0;
            record.sectorCount = SaturatingProduct(disk.layout.sectorCount, disk.layout.sectorSize);
            ReadDiskDeviceNumber(root_, disk.name, &record.volumeDevice);
            AddVolume(disk, disk.name, std::move(record), mounts);
        }
    }
}

// Fills in what the volume's node and its mount tell, and lists every partition (not extended
// containers) and a bare disk's file system. Start and length are still in bytes here.
void DiskEnumerator::AddVolume(Disk& disk, const std::string& nodeName, PartitionRecord record,
                               const std::vector<MountEntry>& mounts) {
    const fs::path node = DeviceNodeOf(root_, nodeName);
    const bool partition = record.partitionNumber > 0;
    VolumeProbe probe;
    const bool probed = prober_->Probe(node, &probe);
    if (probed) {
        // A partition table on the bare disk: its partitions are the volumes, not the disk.
        if (!partition && !probe.partTableType.empty())
            return;
        TakeProbedType(probe, &record);
        record.fileSystemName = FileSystemNameOf(probe);
        record.volumeLabel = probe.label;
    } else {
        // libblkid could not open the node, or two file systems claim it: the program's own
        // reading of the disk may still tell.
        record.probeProblem = ProbeProblemOf(node);
        if (const PartitionEntry* entry =
                partition ? disk.EntryAt(root_, record.startSector) : nullptr)
            ApplyTableEntry(*entry, &record);
    }
    if (IsExtendedPartitionType(record.storedType))
        return;

    record.driveLetter = kNoDriveLetter;
    record.diskNumber = disk.number;
    record.diskName = disk.name;
    record.diskDevicePath = DeviceNodeOf(root_, disk.name).string();
    record.volumeDevicePath = node.string();
    record.totalBytes = record.sectorCount;
    record.freeBytes = 0;
    if (const MountEntry* mount =
            FindVolumeMount(mounts, record.volumeDevice, "/dev/" + nodeName)) {
        record.rootPath = mount->mountPoint;
        if (record.fileSystemName.empty()) {
            // Unprobed, but the kernel knows what it mounted.
            VolumeProbe mounted;
            mounted.type = mount->fsType;
            record.fileSystemName = FileSystemNameOf(mounted);
        }
        struct statvfs vfs {};
        if (::statvfs(UnderRoot(root_, mount->mountPoint).c_str(), &vfs) == 0) {
            record.totalBytes = SaturatingProduct(vfs.f_blocks, vfs.f_frsize);
            record.freeBytes =
                std::min(SaturatingProduct(vfs.f_bfree, vfs.f_frsize), record.totalBytes);
        }
    }
    record.usedBytes = record.totalBytes - record.freeBytes;
    record.partitionType = PartitionTypeForFileSystem(record.fileSystemName, record.storedType);

    // A bare disk is a volume only when a file system was found on it.
    if (!partition && record.fileSystemName.empty())
        return;
    lists_[disk.number].push_back(std::move(record));
}

void DiskEnumerator::AddTablePartitions(const Disk& disk) {
    const PartitionTable& table = disk.table;
    for (const PartitionEntry& entry : table.partitions) {
        if (entry.container || entry.pastEnd)
            continue;
        PartitionRecord record = TableEntryRecord(table, entry);
        // Bytes, like every volume until the gap pass converts them to the disk's sectors.
        record.startSector = SaturatingProduct(entry.startSector, table.sectorSize);
        record.sectorCount = record.totalBytes;
        record.diskNumber = disk.number;
        record.diskName = disk.name;
        record.diskDevicePath = DeviceNodeOf(root_, disk.name).string();
        ReadInsideLabel(record.diskDevicePath, table, entry, &record);
        lists_[disk.number].push_back(std::move(record));
    }
}

void DiskEnumerator::GapPass(const std::vector<Disk>& disks) {
    for (const Disk& disk : disks) {
        const std::string diskNode = DeviceNodeOf(root_, disk.name).string();
        const auto found = lists_.find(disk.number);
        if (found == lists_.end()) {
            // No listed volume: the whole disk is one record, when it has a medium.
            if (disk.hasLayout) {
                lists_[disk.number].push_back(UnlistedArea(disk.name, diskNode, disk.number, 0,
                                                           disk.layout.sectorCount,
                                                           disk.layout.sectorSize));
            }
            continue;
        }
        std::vector<PartitionRecord>& records = found->second;
        // Without a size the disk still converts (sysfs positions are 512-byte based), but its
        // gaps cannot be known.
        sectorSize_ = disk.hasLayout ? static_cast<int32_t>(disk.layout.sectorSize) : 512;
        const auto sectorSize = static_cast<uint32_t>(sectorSize_);
        // Every record of the disk changes from bytes to sectors before any comparison with the
        // layout. A start of 1048576 bytes becomes sector 2048 with 512-byte sectors, or 256 with
        // 4096-byte ones.
        for (PartitionRecord& record : records) {
            record.startSector /= sectorSize;
            record.sectorCount /= sectorSize;
            record.bytesPerSector = sectorSize;
        }
        if (!disk.hasLayout)
            continue;

        // One cylinder, 255 * 63 = 16065 sectors with the default geometry. The cast makes the
        // product 64 bits wide.
        const uint64_t threshold = uint64_t{disk.layout.heads} * disk.layout.sectorsPerTrack;
        // Kept apart because growing `records` inside the loop over it would invalidate the loop's
        // iterators.
        std::vector<PartitionRecord> gaps;
        // First sector not yet covered by a record. A first volume at sector 2048 leaves 1985
        // sectors, below 16065, so no gap is listed. If it is 100000 long, `covered` becomes
        // 102048, and a next volume at 200000 yields a gap of 97952 sectors.
        uint64_t covered = kFirstUsableSector;
        for (const PartitionRecord& record : records) {
            // The first comparison guards the unsigned subtraction, which would wrap for a record
            // starting before `covered`.
            if (record.startSector > covered && record.startSector - covered > threshold) {
                gaps.push_back(UnlistedArea(disk.name, diskNode, disk.number, covered,
                                            record.startSector - covered, sectorSize));
            }
            // Taking the maximum keeps a short record inside a longer one from moving the mark
            // back and producing a false gap.
            covered = std::max(covered, record.startSector + record.sectorCount);
        }
        const uint64_t diskSectors = disk.layout.sectorCount;
        if (diskSectors > covered && diskSectors - covered > threshold) {
            gaps.push_back(UnlistedArea(disk.name, diskNode, disk.number, covered,
                                        diskSectors - covered, sectorSize));
        }
        records.insert(records.end(), gaps.begin(), gaps.end());
    }
}

// Works before and after the unit change, since all records of one list share a unit at each call.
// Records with equal starts keep their order.
void DiskEnumerator::SortLists() {
    for (auto& [number, records] : lists_) {
        std::stable_sort(records.begin(), records.end(),
                         [](const PartitionRecord& a, const PartitionRecord& b) {
                             return a.startSector < b.startSector;
                         });
    }
}

// Both makers of records set kNoDriveLetter, so each record gets its place in the whole list,
// counted from 1 across all disks.
void DiskEnumerator::NumberRecords() {
    uint16_t position = 1;
    for (auto& [number, records] : lists_) {
        for (PartitionRecord& record : records) {
            if (record.driveLetter == kNoDriveLetter)
                record.driveLetter = position;
            ++position;
        }
    }
}

// diskIndex_ counts map entries and is not a disk number: with lists for disks 0 and 2 only, index
// 1 is disk 2. A null `out` does not advance the position.
int DiskEnumerator::NextPartition(PartitionRecord* out) {
    if (out == nullptr)
        return 0;
    while (diskIndex_ < lists_.size()) {
        const std::vector<PartitionRecord>& records =
            std::next(lists_.begin(), static_cast<std::ptrdiff_t>(diskIndex_))->second;
        if (recordIndex_ < records.size()) {
            *out = records[recordIndex_++];
            return 1;
        }
        ++diskIndex_;
        recordIndex_ = 0;
    }
    return 0;
}

// Leaves the position of NextPartition alone.
int DiskEnumerator::CollectAll(std::vector<PartitionRecord>* out) const {
    out->clear();
    for (const auto& [number, records] : lists_)
        out->insert(out->end(), records.begin(), records.end());
    return 1;
}

// The new Enumerate also rewinds NextPartition. If it fails, lists_ is empty and every previous
// record is reported. `previous` and `out` must be different vectors, as appending could
// invalidate the loop.
void DiskEnumerator::FindVanished(const std::vector<PartitionRecord>& previous,
                                  std::vector<PartitionRecord>* out) {
    Enumerate();
    for (const PartitionRecord& old : previous) {
        bool present = false;
        if (const auto found = lists_.find(old.diskNumber); found != lists_.end()) {
            // Disk numbers are positions in the disk list and move up when an earlier disk goes,
            // so the disk's name has to match as well.
            present = std::any_of(
                found->second.begin(), found->second.end(), [&old](const PartitionRecord& now) {
                    return now.startSector == old.startSector && now.diskName == old.diskName;
                });
        }
        if (!present)
            out->push_back(old);
    }
}

// Uses a fresh listing, so it works without Enumerate; a number outside the listing gives false.
bool DiskEnumerator::IsExternalDisk(int diskNumber) const {
    const std::vector<std::string> names = ListWholeDisks(root_);
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= names.size())
        return false;
    return IsExternalDiskName(root_, names[static_cast<size_t>(diskNumber)]);
}

// The length comes from opening the device node, so the caller needs read access to it.
ErrorCode DiskEnumerator::GetDiskLength(int diskNumber, uint64_t* bytes) const {
    const std::vector<std::string> names = ListWholeDisks(root_);
    if (bytes == nullptr || diskNumber < 0 || static_cast<size_t>(diskNumber) >= names.size()) {
        SetLastError(err::kFileNotFound);
        return err::kFileNotFound;
    }
    return GetFileSizeOf(DeviceNodeOf(root_, names[static_cast<size_t>(diskNumber)]), bytes);
}

ErrorCode DiskEnumerator::GetFileSystemName(const fs::path& path, std::string* name) const {
    PathVolume volume;
    if (name == nullptr || !LocatePathVolume(root_, path, &volume) || !volume.mount)
        return SetLastErrorFromErrno(ENOENT);
    // The mount type says "vfat" for every FAT; the superblock tells FAT32 from the others.
    VolumeProbe probe;
    const std::string& source = volume.mount->source;
    // Sources such as "tmpfs" have no device to probe. Then, or when the probe finds no type, the
    // probe is reset and only the mount's type decides the name.
    if (!source.starts_with("/dev/") || !prober_->Probe(UnderRoot(root_, source), &probe) ||
        probe.type.empty()) {
        probe = VolumeProbe{};
        probe.type = volume.mount->fsType;
    }
    *name = FileSystemNameOf(probe);
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

ErrorCode DiskEnumerator::GetVolumeFreeBytes(const fs::path& path, uint64_t* freeBytes) {
    fs::path existing;
    if (freeBytes == nullptr || !NearestExistingPath(path, &existing))
        return SetLastErrorFromErrno(ENOENT);
    struct statvfs vfs {};
    if (::statvfs(existing.c_str(), &vfs) != 0)
        return SetLastErrorFromErrno(errno);
    *freeBytes = SaturatingProduct(vfs.f_bavail, vfs.f_frsize);
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

ErrorCode DiskEnumerator::GetFileSizeOf(const fs::path& path, uint64_t* bytes) {
    if (bytes == nullptr) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    FileHandle file;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(path, &file); rc != err::kSuccess)
        return rc;
    return file.Size(bytes);
}

}  // namespace torvane
