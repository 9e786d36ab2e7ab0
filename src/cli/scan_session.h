// What scan, list and recover share: the scan-log lock, the engine for the source, the scan into
// a new log folder and the type search, with progress on a terminal and Ctrl-C through the
// engine callbacks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/log_lock.h"
#include "cli/outcome.h"
#include "cli/progress_line.h"
#include "disk/source_device.h"
#include "engine/found_refs.h"
#include "engine/recovery_engine.h"
#include "results/scan_log_registry.h"

namespace torvane {
class CProfessionalRecovery;
}

namespace torvane::cli {

class ScanSession {
  public:
    ScanSession() = default;
    // Closes the engine and, unless KeepLogFolder was called, deletes the session's log folder.
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Takes the scan-log lock, resolves the source and makes its engine (the deep engine when
    // `deep`; `resume` says what its scan does with an earlier one). Errors are printed.
    Outcome Open(const std::string& source, bool deep = false,
                 ResumeChoice resume = ResumeChoice::kAsk);
    // Open with the source and the deep-scan options of a command line.
    Outcome Open(const CommandLine& line) { return Open(line.source, line.deep, line.resume); }
    // Scans the whole source: a fast scan into a new log folder, or the deep scan (which starts
    // its own folder, or continues the resumed one once SettleResume agreed). An interrupted
    // deep sweep keeps its log folder for the next run and says so.
    Outcome Scan();
    // References to the files whose extension the filter takes, in result order; their records
    // are read back through refSearch().
    Outcome Search(const std::string& filter, FoundRefs* out);
    // Scan, then Search when the scan got through.
    Outcome ScanAndSearch(const std::string& filter, FoundRefs* out);
    // The records of references [first, first + count) of `refs`; a read error is printed.
    Outcome ReadFound(const FoundRefs& refs, size_t first, size_t count,
                      std::vector<FoundFile>* out);

    void KeepLogFolder() { keepLog_ = true; }

    IFileRecoveryParse& engine() { return *engine_; }
    const SourceDevice& source() const { return device_; }
    const std::string& sourcePath() const { return sourcePath_; }
    const std::string& logFolder() const { return logFolder_; }
    ProgressLine& progress() { return progress_; }

  private:
    static int OnScanProgress(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                              uint64_t total, uint64_t found, int reserved);
    static int OnSearchPercent(void* user, int percent, ErrorCode code);
    // Resolves sourcePath_ into device_; false with the message printed.
    bool Resolve();
    // Whether device_.diskNumber names device_'s disk in the disk list as it is now.
    bool DiskNumberStillNamesSource() const;
    // Explains a source whose start holds no file system the engines know.
    void ReportUnknownFileSystem(const char* kindName) const;
    // For a deep engine that found an earlier scan of this source: continues it or discards it
    // as `choice` says, asking on a terminal for kAsk. Does nothing otherwise.
    Outcome SettleResume(ResumeChoice choice);
    // The deep scan's log folder when the registry holds an entry for it, else "".
    std::string RegisteredDeepFolder() const;
    // Deletes the session's log folder; a deep scan's registry entry goes with it.
    void DeleteLogFolder();

    ScanLogLock lock_;
    ScanLogRegistry* registry_ = nullptr;
    std::unique_ptr<IFileRecoveryParse> engine_;
    CProfessionalRecovery* deep_ = nullptr;  // engine_ when it is the deep engine
    bool deepScan_ = false;                  // a deep engine was asked for
    ResumeChoice resume_ = ResumeChoice::kAsk;
    SourceDevice device_;
    std::string sourcePath_;
    std::string logFolder_;
    bool keepLog_ = false;
    ProgressLine progress_;
};

}  // namespace torvane::cli
