// The moment a conversion must give up by, checked by every loop over a document's data.
#pragma once

#include <chrono>

namespace torvane::preview {

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
    // A deadline that never passes, for the in-memory readers driven by tests and fuzzers.
    static Deadline Never() { return Deadline(Clock::time_point::max()); }

    bool Passed() const { return Clock::now() >= end_; }
    // Milliseconds left, 0 once passed.
    std::chrono::milliseconds Remaining() const {
        const auto now = Clock::now();
        if (now >= end_)
            return std::chrono::milliseconds(0);
        if (end_ == Clock::time_point::max())
            return std::chrono::hours(24);
        return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now);
    }

  private:
    explicit Deadline(Clock::time_point end) : end_(end) {}
    Clock::time_point end_;
};

}  // namespace torvane::preview
