/*
 * Picks the figure by whether a mount point is given; if its query fails the result is 0, with no
 * fallback to the fingerprint.
 */
#include <sys/statvfs.h>

#include "results/volume_state.h"

namespace torvane {

uint64_t MountedVolumeFreeBytes(const std::filesystem::path& mountPoint) {
    struct statvfs info {};
    if (mountPoint.empty() || ::statvfs(mountPoint.c_str(), &info) != 0)
        return 0;
    // statvfs counts `f_bfree` in fragments, so the block size serves only when no fragment size
    // is reported.
    const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return static_cast<uint64_t>(info.f_bfree) * unit;
}

uint64_t GetVolumeFreeBytes(const VolumeLocation& volume) {
    if (!volume.mountPoint.empty())
        return MountedVolumeFreeBytes(volume.mountPoint);
    if (volume.source != nullptr)
        return VolumeContentFingerprint(*volume.source, volume.startSector, volume.sectorCount);
    return 0;
}

}  // namespace torvane
