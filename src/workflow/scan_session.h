// One source from its name to its found files: the scan-log lock, the engine for the source, the
// scan into its log folder (a deep scan continuing an earlier one when the front end agrees) and
// the type search, with progress, questions and cancel through the front end's callbacks.
//
// At the end the session's log folder is deleted, unless the front end keeps it or a cancelled
// deep scan registered where it stopped: the next deep scan of the unchanged source continues it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/source_device.h"
#include "engine/recovery_engine.h"
#include "results/scan_log_registry.h"
#include "workflow/found_file_list.h"
#include "workflow/image_map.h"
#include "workflow/open_result.h"
#include "workflow/scan_log_lock.h"
#include "workflow/session_callbacks.h"

namespace torvane {
class CProfessionalRecovery;
}

namespace torvane::workflow {

struct SessionOptions {
    // An image file, a partition or disk node, "disk:N" or "disk:N:START:COUNT".
    std::string source;
    // The deep engine, which also sweeps the free space (or the whole source without a file
    // system) for lost folders, lost file records and files known by their content.
    bool deep = false;
    // Where the scan logs and their registry live; empty for the user's scan-log root, made
    // when missing.
    std::filesystem::path scanLogRoot;
    // The number the found records carry for their source; 0 for the first of its kind.
    uint16_t sourceNumber = 0;
    // The rescue map of an image: the reads of the areas it does not record as copied are
    // counted while the session lasts (FileOutcome::touchesUnreadable).
    MapChoice map;
};

enum class ScanProblem {
    kNone,
    kCancelled,
    // The earlier deep scan in `folder` could not be deleted (`code`) after the front end
    // decided to start over.
    kDiscardFailed,
    // The engine's scan failed (`code`).
    kScanFailed,
};

struct ScanResult {
    ScanProblem problem = ScanProblem::kNone;
    ErrorCode code = err::kSuccess;
    std::string folder;
    // A cancelled or failed deep scan had registered a position: its log folder (logFolder())
    // stays, for the next deep scan of the unchanged source.
    bool logKept = false;

    bool ok() const { return problem == ScanProblem::kNone; }
};

class ScanSession {
  public:
    explicit ScanSession(SessionCallbacks callbacks = {});
    ~ScanSession() { Close(); }
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Resolves the source, takes the scan-log lock (shared with the other sessions of this
    // process over the root; waiting while another process holds it, with the kWaitingForLock
    // notice), loads the registry as the last holder left it and makes the engine. Call once.
    // Sessions of one process over one root take turns at Open, Scan and Close: a scan waits
    // for another session's scan to end.
    OpenResult Open(const SessionOptions& options);
    // Scans the whole source: a fast scan into a new log folder, saved in the registry at once,
    // or the deep scan, which asks decideResume first when an earlier scan of the source is
    // registered.
    ScanResult Scan();
    // The files whose extension the filter takes, in result order, as references whose records
    // are read back from the scan logs in pieces: 0, RESULT_CANCELLED, or the search's error.
    // Every front end finds the files of a scan here; the list reads through the engine and must
    // not outlive the session.
    ErrorCode Search(std::string_view filter, FoundFileList* out);
    // The same files' records themselves, for results known to be small.
    ErrorCode Search(std::string_view filter, std::vector<FoundFile>* out);

    // Keeps the log folder when the session ends.
    void KeepLogFolder() { keepLog_ = true; }
    // Closes the engine, deletes the log folder unless it is kept (a deep scan's registry entry
    // goes with it) and releases the lock. Called by the destructor; later calls do nothing.
    void Close();

    // After a successful Open only.
    IFileRecoveryParse& engine() { return *engine_; }
    bool deep() const { return deep_ != nullptr; }
    // The resolved source (also after a failed Open, as far as it got).
    const SourceDevice& source() const { return device_; }
    const std::string& sourcePath() const { return options_.source; }
    // The scan's log folder, ending in "/"; "" before a scan, and after a deep scan cancelled
    // before its sweep.
    const std::string& logFolder() const { return logFolder_; }
    const std::filesystem::path& scanLogRoot() const { return root_; }
    // The map read for the image (its path empty when none), after Open.
    const ImageMap& imageMap() const { return map_; }

  private:
    static int OnScanProgress(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                              uint64_t total, uint64_t found, int reserved);
    static int OnSearchPercent(void* user, int percent, ErrorCode code);
    bool Cancelled() const;
    void Tell(const Notice& notice) const;
    void SaveRegistry();
    // Runs `work` in this session's registry turn (scan_log_lock.h), over the registry as the
    // last session of the process over the root left it. False when `cancelled` said stop
    // while waiting for the turn.
    bool InRegistryTurn(const std::function<bool()>& cancelled, const std::function<void()>& work);
    ScanResult ScanInTurn();
    // For a deep engine that found an earlier scan of this source: continues it or discards it
    // as decideResume says. Does nothing otherwise.
    ScanResult SettleResume();
    // The fast scan, into a new numbered log folder.
    ErrorCode ScanFast();
    ErrorCode ScanDeep();
    // The length of a source named by a path (an image file or a device node; for "IMG@N" and
    // "IMG@START:COUNT" the image file); none for "disk:N" or a source that cannot be opened.
    std::optional<uint64_t> SourceBytes() const;
    // Whether the registry holds an entry for the deep scan's current log folder.
    bool CurrentFolderRegistered() const;

    SessionCallbacks callbacks_;
    SessionOptions options_;
    std::filesystem::path root_;
    ScanLogLock lock_;
    // Loaded once the lock is held, so that it holds what the previous holder saved.
    std::optional<ScanLogRegistry> registry_;
    std::unique_ptr<IFileRecoveryParse> engine_;
    CProfessionalRecovery* deep_ = nullptr;  // engine_ when it is the deep engine
    SourceDevice device_;
    ImageMap map_;
    std::string logFolder_;
    bool keepLog_ = false;
};

}  // namespace torvane::workflow
