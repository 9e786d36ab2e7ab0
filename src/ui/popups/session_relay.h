// Where the callbacks of the window's scan sessions go. A session keeps the callbacks it was made
// with for its whole life, beyond the pop-up that made it: the scan's session is searched later
// under the search pop-up. Its callbacks go through the relay to the pop-up whose step runs now,
// and are skipped (nothing cancelled, nothing shown) between steps.
#pragma once

#include "workflow/session_callbacks.h"

#include <atomic>
#include <memory>

namespace torvane::ui {

class SessionRelay {
  public:
    // Window's thread, while no step runs: `step` (or none) takes the callbacks from now on.
    void Attach(const workflow::SessionCallbacks* step) { current_.store(step); }
    const workflow::SessionCallbacks* Current() const { return current_.load(); }

  private:
    std::atomic<const workflow::SessionCallbacks*> current_{nullptr};
};

// Callbacks for a new session that forward to the relay's current step.
workflow::SessionCallbacks RelayedCallbacks(const std::shared_ptr<SessionRelay>& relay);

// Attaches a pop-up's callbacks for its life.
class RelayScope {
  public:
    RelayScope(SessionRelay& relay, const workflow::SessionCallbacks& step) : relay_(relay) {
        relay_.Attach(&step);
    }
    ~RelayScope() { relay_.Attach(nullptr); }
    RelayScope(const RelayScope&) = delete;
    RelayScope& operator=(const RelayScope&) = delete;

  private:
    SessionRelay& relay_;
};

}  // namespace torvane::ui
