#include "workflow/source_engine.h"

#include <vector>

#include "deep/professional_recovery.h"
#include "disk/file_system_detect.h"
#include "disk/image_disks.h"
#include "disk/whole_disks.h"

namespace torvane::workflow {
namespace {

// How often a disk is opened again when its number moved meanwhile.
constexpr int kOpenAttempts = 5;

// Whether device.diskNumber names device's disk in the disk list as it is now.
bool DiskNumberStillNamesSource(const SourceDevice& device, const std::filesystem::path& root) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    return device.diskNumber >= 0 && static_cast<size_t>(device.diskNumber) < disks.size() &&
           disks[static_cast<size_t>(device.diskNumber)] == device.diskName;
}

OpenResult Problem(OpenProblem problem, ErrorCode code = err::kSuccess) {
    OpenResult result;
    result.problem = problem;
    result.code = code;
    return result;
}

// What the factory's outcome means for a deep request; the engine stays in *out when it is fine.
OpenResult CheckDeepEngine(const EngineOutcome& outcome, SourceEngine* out) {
    // The deep engine takes any source: without a file system it sweeps the whole range.
    out->deep = dynamic_cast<CProfessionalRecovery*>(out->engine.get());
    if (out->deep == nullptr)
        return Problem(OpenProblem::kNoDeepEngine);
    if (outcome.openError != err::kSuccess)
        return Problem(OpenProblem::kDeepOpenFailed, outcome.openError);
    return {};
}

OpenResult CheckFastEngine(const EngineOutcome& outcome, const SourceEngine& made) {
    OpenResult result;
    result.fileSystem = FileSystemKindName(outcome.kind);
    if (outcome.kind == FileSystemKind::kOther || !made.engine) {
        result.problem = OpenProblem::kUnknownFileSystem;
    } else if (outcome.openError != err::kSuccess) {
        // The engine is returned even when its open failed; scanning it would only find nothing.
        result.problem = OpenProblem::kFileSystemOpenFailed;
        result.code = outcome.openError;
    }
    return result;
}

}  // namespace

OpenResult ResolveSessionSource(const std::string& source, SourceDevice* device,
                                const std::filesystem::path& root) {
    OpenResult result;
    result.sourceProblem = ResolveSource(source, device, root);
    if (result.sourceProblem != SourceProblem::kNone)
        result.problem = OpenProblem::kSource;
    return result;
}

OpenResult MakeSourceEngine(const std::string& source, const EngineRequest& request,
                            uint16_t sourceNumber, SourceDevice* device, SourceEngine* out) {
    *out = SourceEngine{};
    EngineOutcome outcome;
    for (int attempt = 1;; ++attempt) {
        outcome = EngineOutcome{};
        if (device->kind == SourceKind::kImageFile && device->imageRange) {
            // A partition of an image is opened as a range of the image's own disk number.
            const int number = AttachImageDisk(device->imagePath, device->sectorSize);
            if (number < 0)
                return Problem(OpenProblem::kUnreadable, err::kFileNotFound);
            out->engine = CreateEngineForDisk(
                number, device->startSector, device->sectorCount,
                sourceNumber != 0 ? sourceNumber : kFirstImageSourceNumber, request, &outcome);
            break;
        }
        if (device->kind == SourceKind::kImageFile) {
            out->engine = CreateEngineForImage(
                source, sourceNumber != 0 ? sourceNumber : kFirstImageSourceNumber, request,
                &outcome);
            break;
        }
        out->engine = CreateEngineForDisk(
            device->diskNumber, device->startSector, device->sectorCount,
            sourceNumber != 0 ? sourceNumber : kFirstDiskSourceNumber, request, &outcome);
        if (DiskNumberStillNamesSource(*device, request.root))
            break;
        out->engine.reset();
        if (attempt == kOpenAttempts)
            return Problem(OpenProblem::kDisksKeptChanging);
        if (const OpenResult resolved = ResolveSessionSource(source, device, request.root);
            !resolved.ok())
            return resolved;
    }
    OpenResult result;
    if (outcome.error == err::kInvalidParameter) {
        // The factory's answer for a range shorter than the bytes it reads to detect.
        result = Problem(OpenProblem::kTooSmall);
    } else if (outcome.error != err::kSuccess) {
        result = Problem(OpenProblem::kUnreadable, outcome.error);
    } else {
        result =
            request.professional ? CheckDeepEngine(outcome, out) : CheckFastEngine(outcome, *out);
    }
    if (!result.ok())
        *out = SourceEngine{};
    return result;
}

VolumeKind SourceVolumeKind(const std::string& source, const SourceDevice& device) {
    VolumeKind kind;
    SectorSource opened;
    uint64_t first = 0;
    uint64_t sectors = 0;
    ErrorCode rc = err::kSuccess;
    if (device.kind == SourceKind::kImageFile && device.imageRange) {
        rc = OpenImageDisk(&opened, AttachImageDisk(device.imagePath, device.sectorSize));
        first = device.startSector;
        sectors = device.sectorCount;
    } else if (device.kind == SourceKind::kImageFile) {
        rc = OpenImageFile(source, &opened);
        sectors = opened.sectorCount;
    } else {
        rc = OpenPhysicalDrive(&opened, device.diskNumber);
        first = device.startSector;
        sectors = device.sectorCount;
    }
    if (rc == err::kSuccess)
        static_cast<void>(
            ReadVolumeKind(opened, first * opened.sectorSize, sectors * opened.sectorSize, &kind));
    return kind;
}

}  // namespace torvane::workflow
