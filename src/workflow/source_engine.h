// The engine for a source given as a front end takes it: an image file, a partition or disk node
// ("/dev/sdb1", "/dev/loop0p1"), "disk:N" or "disk:N:START:COUNT", or a partition or range of a
// whole-disk image ("IMG@N", "IMG@START:COUNT"), which is opened as a range of the image's disk
// number (image_disks.h).
//
// The source is resolved to its disk number and range (ResolveSource), and the engine factory
// makes the fast engine of its file system, or the deep engine. The factory and the engine open
// a disk by its number, its place in the disk list: a disk that comes or goes meanwhile may hand
// that number to another disk, so the number is checked afterwards and the source resolved and
// opened again when it moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "deep/engine_factory.h"
#include "disk/source_device.h"
#include "disk/volume_kind.h"
#include "engine/recovery_engine.h"
#include "workflow/open_result.h"

namespace torvane {
class CProfessionalRecovery;
}

namespace torvane::workflow {

// Front ends without drive letters number a partition by its place in their list and images
// from 1001; 0 asks for the first number of the source's kind.
inline constexpr uint16_t kFirstDiskSourceNumber = 1;
inline constexpr uint16_t kFirstImageSourceNumber = 1001;

struct SourceEngine {
    std::unique_ptr<IFileRecoveryParse> engine;
    CProfessionalRecovery* deep = nullptr;  // engine, when it is the deep engine
};

// Resolves `source` into *device (disks looked up below `root`): kNone, or kSource with the
// reason.
OpenResult ResolveSessionSource(const std::string& source, SourceDevice* device,
                                const std::filesystem::path& root = "/");

// Makes the engine for `source`, already resolved into *device (which is updated when the disk
// numbering moved). `request.professional` asks for the deep engine, which takes any readable
// range; a fast engine needs a file system it knows at the start. On a problem *out holds no
// engine.
OpenResult MakeSourceEngine(const std::string& source, const EngineRequest& request,
                            uint16_t sourceNumber, SourceDevice* device, SourceEngine* out);

// The file system at the start of a resolved source, named finely (exFAT, ext4, ambiguous, ...)
// for messages; unknown when it cannot be read.
VolumeKind SourceVolumeKind(const std::string& source, const SourceDevice& device);

}  // namespace torvane::workflow
