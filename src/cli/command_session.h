// The scan session as the commands scan, list and recover use it: the workflow's session with
// progress on a terminal, the resume question answered from --resume/--no-resume or asked on the
// terminal, Ctrl-C as the cancel check, and every problem printed.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/outcome.h"
#include "cli/progress_line.h"
#include "workflow/file_selection.h"
#include "workflow/scan_session.h"

namespace torvane::cli {

class CommandSession {
  public:
    CommandSession();
    // Clears the progress line, then ends the workflow session (which deletes its log folder
    // unless it is kept).
    ~CommandSession();
    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;

    // Opens the session on the source and deep-scan options of a command line.
    Outcome Open(const CommandLine& line);
    // Scans the whole source; an interrupted deep sweep keeps its log folder and says so.
    Outcome Scan();
    // The files whose extension the filter takes, in result order.
    Outcome Search(const std::string& filter, workflow::FoundFileList* out);
    // Search, then narrowed and ordered by `selection` (file_selection.h).
    Outcome SearchAndSelect(const std::string& filter, const workflow::FileSelection& selection,
                            workflow::FoundFileList* out);
    // After a fast scan that found nothing at all (`filter` is the search's: a narrower one than
    // the default tells nothing of the rest): says that --deep looks further.
    void HintWhenNothingFound(const std::string& filter) const;
    // Scan, then Search when the scan got through.
    Outcome ScanAndSearch(const std::string& filter, workflow::FoundFileList* out);

    void KeepLogFolder() { session_.KeepLogFolder(); }
    bool deep() const { return session_.deep(); }

    IFileRecoveryParse& engine() { return session_.engine(); }
    const SourceDevice& source() const { return session_.source(); }
    const std::string& sourcePath() const { return session_.sourcePath(); }
    const std::string& logFolder() const { return session_.logFolder(); }
    const std::filesystem::path& scanLogRoot() const { return session_.scanLogRoot(); }
    const workflow::ImageMap& imageMap() const { return session_.imageMap(); }
    ProgressLine& progress() { return progress_; }

  private:
    void ShowScanProgress(const workflow::ScanProgress& step);
    workflow::ResumeDecision DecideResume(const workflow::EarlierScan& earlier) const;
    void Tell(const workflow::Notice& notice);
    void ReportOpenProblem(const workflow::OpenResult& result) const;
    // Says which rescue map the session reads, so that a map found beside an image is no surprise.
    void TellMapInUse() const;
    void ReportUnknownFileSystem(const std::string& kindName) const;

    ResumeChoice resume_ = ResumeChoice::kAsk;
    bool rescan_ = false;
    size_t searched_ = 0;  // files the last search found before any selection
    ProgressLine progress_;
    // Last, so that it ends first, while the progress line still stands.
    workflow::ScanSession session_;
};

}  // namespace torvane::cli
