// Making the recovery engine for a partition or an image.
//
// The factory reads the first 16 KiB of the range, classifies its file system and opens the
// matching fast engine on the same range (FAT, NTFS, or the ext engine that finds nothing), or
// for a professional request the deep engine, which makes its own fast engine here. An
// engine whose own open failed is still returned, and its later operations (a scan among them)
// fail with their own error codes; the outcome tells the caller what the open gave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "disk/file_system_detect.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "results/scan_log_registry.h"

namespace torvane {

struct EngineRequest {
    // The deep engine that also sweeps free space, made for every readable range whatever its
    // file system.
    bool professional = false;
    // Where the engine's scan logs go.
    ScanLogRegistry* registry = nullptr;  // null = ScanLogRegistry::Registry()
    // Where sys/, proc/ and dev/ are found for disk numbering and the volume flush.
    std::filesystem::path root = "/";
};

// Why no engine was made, for the caller's message.
struct EngineOutcome {
    // The open or read that failed (err::kInvalidParameter for a range shorter than
    // kDetectionBytes); 0 when the range was read.
    ErrorCode error = err::kSuccess;
    // What the first kDetectionBytes hold; kOther also when they could not be read.
    FileSystemKind kind = FileSystemKind::kOther;
    // What the returned engine's own open gave. The engine is returned either way; a front end
    // tells the user why its volume cannot be read instead of showing an empty result.
    ErrorCode openError = err::kSuccess;
};

// Partition of physical disk `diskNumber` (numbered as ListWholeDisks) given by its absolute
// start sector and its length, both in the disk's own sectors. Before reading, the partition's
// file system is asked to write its cached data to the disk (syncfs on its mount point, else
// fsync on its device node); a failed flush is not an error.
std::unique_ptr<IFileRecoveryParse> CreateEngineForDisk(int diskNumber, uint64_t partitionStart,
                                                        uint64_t partitionSectors,
                                                        uint16_t driveLetter,
                                                        const EngineRequest& request = {},
                                                        EngineOutcome* outcome = nullptr);

// An image file, read from offset 0; no flush.
std::unique_ptr<IFileRecoveryParse> CreateEngineForImage(const std::filesystem::path& imagePath,
                                                         uint16_t driveLetter,
                                                         const EngineRequest& request = {},
                                                         EngineOutcome* outcome = nullptr);

}  // namespace torvane
