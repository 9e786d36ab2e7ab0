// Pushing a volume's cached writes to its disk before the disk is read raw.
//
// A file written a moment ago may still sit in the page cache; a raw read of the device would
// then miss it. Linux volumes have no drive letters, so the volume is found from the disk and the
// partition's start sector. Nothing is opened for writing, and any failure only skips the flush.
#pragma once

#include <cstdint>
#include <filesystem>

namespace torvane {

enum class VolumeFlush {
    kSkipped,       // no such disk or partition, or the flush failed
    kSyncedMount,   // syncfs on the volume's mount point
    kSyncedDevice,  // fsync on the volume's device node (not mounted)
};

// The volume of numbered disk `diskNumber` (as ListWholeDisks below `root`) that starts at
// `partitionStart` (in the disk's own sectors): the partition starting there, or the whole disk
// for start 0 when no partition starts there. Afterwards the disk's cached sectors are dropped,
// so that the raw read fetches what the flush wrote instead of sectors read before it.
VolumeFlush FlushVolume(const std::filesystem::path& root, int diskNumber, uint64_t partitionStart);

}  // namespace torvane
