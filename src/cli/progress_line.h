// The one-line progress display on a terminal's standard error.
//
// Redrawn in place with "\r", at most ten times a second, and cleared at the end. Without a
// terminal nothing is drawn, so piped output holds only the results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace torvane::cli {

class ProgressLine {
  public:
    // Draws on `out` only when it is a terminal.
    explicit ProgressLine(FILE* out = stderr);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool enabled() const { return enabled_; }
    // Shows `text` unless the last redraw was less than 100 ms ago; `force` draws anyway.
    void Show(const std::string& text, bool force = false);
    // Removes the line, so that a message or the results start on a clean line.
    void Clear();

  private:
    FILE* out_;
    bool enabled_;
    bool shown_ = false;
    size_t width_ = 0;
    uint64_t lastDrawMs_ = 0;
};

// "1:02:03 left", "2:03 left", or "estimating time" for -1.
std::string TimeLeftText(int secondsLeft);

}  // namespace torvane::cli
