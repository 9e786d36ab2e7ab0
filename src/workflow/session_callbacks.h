// What a front end hands a scan session: its cancel check, where progress goes, how it decides
// about an earlier deep scan and where notices go.
//
// The workflow prints nothing. Everything it would say reaches the front end as numbers, codes
// and paths through these callbacks, which the front end turns into its own text: a line on a
// terminal, a progress bar, a question box. Each callback is called on the thread that runs the
// session's step; an empty one is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error.h"

namespace torvane::workflow {

// True once the user asked to stop (Ctrl-C, a Cancel button). Polled often: it must be cheap.
using CancelCheck = std::function<bool()>;

// One step of a scan.
struct ScanProgress {
    int percent = 0;       // 0..100 of the whole scan
    int secondsLeft = -1;  // -1 while there is no estimate
    // The part that counts sectors (the deep sweep) says how far it is; `counting` is false for
    // the phases that only give a percentage, and then `found` means nothing.
    bool counting = false;
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t found = 0;
};

// An earlier deep scan of the same, unchanged source, kept in the scan-log registry.
struct EarlierScan {
    // It reached its end: continuing it only reopens its logs.
    bool finished = false;
    std::string logFolder;
};

enum class ResumeDecision {
    kContinue,   // use the earlier scan and sweep on where it stopped
    kStartOver,  // delete it and scan from the start
    kCancel,     // do neither: the scan ends as cancelled
};

enum class NoticeKind {
    // Another process holds the scan-log lock; the session waits for it. `path` is the lock
    // file.
    kWaitingForLock,
    // The scan-log registry could not be written (`code`); the session goes on.
    kRegistryNotSaved,
    // The earlier deep scan in `folder` was deleted as decided; the scan starts over.
    kEarlierScanDiscarded,
    // The scan continues the earlier one in `folder`; `finished` as in EarlierScan.
    kEarlierScanContinued,
    // The deep scan's fast phase failed (`code`) on the source's file system: the whole source
    // was swept without it, so only what the sweep finds is shown.
    kFastPhaseFailed,
};

// Something worth telling the user that does not end the step.
struct Notice {
    NoticeKind kind = NoticeKind::kWaitingForLock;
    ErrorCode code = err::kSuccess;
    std::filesystem::path path;
    std::string folder;
    bool finished = false;
};

struct SessionCallbacks {
    CancelCheck cancelled;
    std::function<void(const ScanProgress&)> scanProgress;
    // Percent (0..100) of a search of the scan results.
    std::function<void(int percent)> searchProgress;
    // Asked when a deep scan finds an earlier scan of its source; without it the scan
    // continues the earlier one.
    std::function<ResumeDecision(const EarlierScan&)> decideResume;
    std::function<void(const Notice&)> notice;
};

}  // namespace torvane::workflow
