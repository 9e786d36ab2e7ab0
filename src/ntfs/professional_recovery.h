// CProfessionalRecovery: the deep scan of a partition or an image, whatever its file system.
//
// It owns one engine of each kind and runs them as one scan: first the fast engine of the
// volume's own file system (when its boot sector is still recognisable), then a sweep over the
// sectors, only the unallocated ones when the fast engine supplies an allocation map. Every swept
// sector is offered, in a fixed order, to the lost-record engine (MFT records), the
// lost-directory engine (FAT directory entries) and the carving engine. The engine merges their
// results, drops carved files that duplicate files found through file-system structures, and
// records its sweep position in the scan-log registry so that an interrupted scan of the same,
// unchanged volume or image can be resumed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recovery_engine.h"
#include "results/resume_entry.h"
#include "results/scan_log_registry.h"

namespace torvane {

class CProfessionalRecovery : public IFileRecoveryParse {
  public:
    // `root` is where sys/, proc/ and dev/ are found (the fast engine is made by the factory).
    explicit CProfessionalRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry(),
                                   std::filesystem::path root = "/");
    ~CProfessionalRecovery() override;

    // Set by the open when the registry holds an unfinished deep scan of this unchanged volume
    // or image; Scan then continues it.
    bool Resuming() const;
    const ResumeEntry& ResumeInfo() const;
    // The user declined to continue: clears the flag and deletes the registered log folder, so
    // Scan starts a new one.
    ErrorCode DiscardResume();
};

}  // namespace torvane
