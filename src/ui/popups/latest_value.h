// The newest of a stream of values a worker reports faster than a window repaints: the worker
// offers each value, and only when no update is queued yet does it queue one, which takes the
// newest value when it runs on the window's thread.
#pragma once

#include <mutex>

namespace torvane::ui {

template <typename T>
class LatestValue {
  public:
    // Worker side: true when the caller must queue an update (none is queued).
    bool Offer(const T& value) {
        const std::lock_guard<std::mutex> guard(lock_);
        value_ = value;
        if (queued_) {
            return false;
        }
        queued_ = true;
        return true;
    }
    // Window's thread, in the queued update.
    T Take() {
        const std::lock_guard<std::mutex> guard(lock_);
        queued_ = false;
        return value_;
    }

    // Any thread: the newest value offered.
    T Peek() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }

  private:
    mutable std::mutex lock_;
    T value_{};
    bool queued_ = false;
};

}  // namespace torvane::ui
