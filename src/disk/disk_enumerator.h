// The list of disks, volumes and unpartitioned gaps that the disk page shows.
//
// `Enumerate` walks the whole disks of /sys/block: every partition the kernel knows (or a file
// system on the bare disk) becomes a volume record, also when its file system cannot be probed
// (it is then marked with the reason); where libblkid cannot tell, the program reads the
// partition table itself, and a disk whose table the kernel did not scan gets its partitions
// from that reading (as ranges of the disk, without nodes). Then, per disk,
// every gap of more than one cylinder becomes a gap record, and a disk without any listed volume
// becomes one whole-disk record. Positions are sectors of the disk, ready to hand to an engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk/mountinfo.h"
#include "disk/partition_record.h"
#include "disk/volume_probe.h"
#include "platform/error.h"

namespace torvane {

class DiskEnumerator {
  public:
    // `root` is where sys/, proc/ and dev/ are found; a null prober means libblkid.
    explicit DiskEnumerator(std::filesystem::path root = "/",
                            std::unique_ptr<VolumeProber> prober = nullptr);

    // Rebuilds the list and restarts the iteration. 0 when /sys/block cannot be read (the list is
    // then empty), else 1.
    int Enumerate();
    // Copies the next record out: ascending disk number, within a disk ascending start sector.
    // 0 at the end.
    int NextPartition(PartitionRecord* out);
    // Replaces `out` with every record in the same order; returns 1.
    int CollectAll(std::vector<PartitionRecord>* out) const;
    // Enumerates again, then appends to `out` each previous record that is gone: no current
    // record with the same disk number and disk name starts at the same sector. Disk numbers
    // are places in the disk list, so when a disk goes the records of the disks after it are
    // reported too: their numbers now name other disks.
    void FindVanished(const std::vector<PartitionRecord>& previous,
                      std::vector<PartitionRecord>* out);

    bool IsExternalDisk(int diskNumber) const;
    // Length of disk N in bytes.
    ErrorCode GetDiskLength(int diskNumber, uint64_t* bytes) const;
    // The file-system name ("NTFS", "FAT32", "FAT", ...) of the volume that holds `path` (the
    // path itself or, when it does not exist yet, its nearest existing parent).
    ErrorCode GetFileSystemName(const std::filesystem::path& path, std::string* name) const;

    // Bytes an unprivileged writer may still use on the file system holding `path`.
    static ErrorCode GetVolumeFreeBytes(const std::filesystem::path& path, uint64_t* freeBytes);
    // Size of a file, or of a device node, opened read-only.
    static ErrorCode GetFileSizeOf(const std::filesystem::path& path, uint64_t* bytes);

    const std::filesystem::path& root() const { return root_; }

  private:
    struct Disk;
    void VolumePass(std::vector<Disk>& disks);
    void AddVolume(Disk& disk, const std::string& nodeName, PartitionRecord record,
                   const std::vector<MountEntry>& mounts);
    // The partitions of the disk's table that the kernel has no nodes for.
    void AddTablePartitions(const Disk& disk);
    void GapPass(const std::vector<Disk>& disks);
    void SortLists();
    void NumberRecords();

    std::filesystem::path root_;
    std::unique_ptr<VolumeProber> prober_;
    // Bytes per sector of the disk being converted.
    int32_t sectorSize_ = 512;
    // Iteration position: the disk's place in the map and the record within its list.
    size_t diskIndex_ = 0;
    size_t recordIndex_ = 0;
    std::map<int32_t, std::vector<PartitionRecord>> lists_;
};

}  // namespace torvane
