#include "ui/popups/session_relay.h"

namespace torvane::ui {

workflow::SessionCallbacks RelayedCallbacks(const std::shared_ptr<SessionRelay>& relay) {
    workflow::SessionCallbacks callbacks;
    callbacks.cancelled = [relay] {
        const workflow::SessionCallbacks* step = relay->Current();
        return step != nullptr && step->cancelled && step->cancelled();
    };
    callbacks.scanProgress = [relay](const workflow::ScanProgress& progress) {
        const workflow::SessionCallbacks* step = relay->Current();
        if (step != nullptr && step->scanProgress) {
            step->scanProgress(progress);
        }
    };
    callbacks.searchProgress = [relay](int percent) {
        const workflow::SessionCallbacks* step = relay->Current();
        if (step != nullptr && step->searchProgress) {
            step->searchProgress(percent);
        }
    };
    // Between steps nobody can answer: the earlier scan is continued, as without a question.
    callbacks.decideResume = [relay](const workflow::EarlierScan& earlier) {
        const workflow::SessionCallbacks* step = relay->Current();
        return step != nullptr && step->decideResume ? step->decideResume(earlier)
                                                     : workflow::ResumeDecision::kContinue;
    };
    return callbacks;
}

}  // namespace torvane::ui
