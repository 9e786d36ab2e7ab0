// Where the callbacks of the window's scan sessions report. A session keeps its callbacks for its
// whole life, beyond the step that made it; each step points the relay at its own progress window
// and clears it when the step ends.
#pragma once

#include "ui/main_window/worker_progress.h"

#include <QString>

#include <atomic>

namespace torvane::ui {

struct ProgressRelay {
    std::atomic<WorkerProgress*> progress{nullptr};
    // The resume question, in the language of the step, read on the window's thread.
    QString resumeQuestion;

    bool Cancelled() const {
        const WorkerProgress* current = progress.load();
        return current != nullptr && current->Cancelled();
    }
    void Percent(int percent) const {
        if (WorkerProgress* current = progress.load()) {
            current->ReportPercent(percent);
        }
    }
};

}  // namespace torvane::ui
