// A progress pop-up whose work runs on one worker thread.
//
// Qt widgets are touched on the window's thread only. The worker's callbacks call Gate() first:
// it takes the pop-up's lock, so while the cancel question is open (the window's thread holds
// the lock) the worker's next callback waits there and the work pauses until the user answers;
// once a cancel was confirmed Gate() answers true and the callback returns kCancelled. New texts
// and values reach the controls through Post(), a queued call to the window's thread.
//
// The pop-up outlives its worker: its destructor asks the worker to stop and waits for it. A kind
// whose Work() uses members of its own calls StopWorker() in its destructor, before they go.
#pragma once

#include "ui/kit/popup_window.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace torvane::ui {

class ProcessPopup : public CPopUpWnd {
    Q_OBJECT
  public:
    // The result of a scan that made no engine.
    static constexpr int kResultNoEngine = 3;

    // `languageSection` gives the controls their texts at "windowinit"; `cancelQuestionKey` is
    // the "Messages" key of the question a click on "closebtn" or "cancelbtn" asks.
    ProcessPopup(QString layoutName, std::string languageSection, std::string cancelQuestionKey);
    ~ProcessPopup() override;

    // From any thread.
    bool CancelRequested() const { return cancelRequested_.load(); }
    bool WorkerFinished() const { return workerFinished_.load(); }

    // Tests only: called on the worker at the top of every Gate(), outside the lock, to hold the
    // work at a chosen point (it may only wait). Set while no pop-up works.
    static void SetGateHook(std::function<void(const ProcessPopup&)> hook);

    // Asks the cancel question, as a click on "closebtn" or "cancelbtn" does; true when the
    // user confirmed (or a cancel was confirmed before). Window's thread only.
    bool AskToCancel();

  protected:
    // Applies the language section and starts Work() on the worker thread.
    void OnWindowInit() override;
    // The worker's job. Ends by calling CloseFromWorker() when the pop-up should close itself.
    virtual void Work() = 0;
    // Called on the window's thread once Work() has returned (the finished flag is set).
    virtual void OnWorkerFinished() {}
    // Clicks on "closebtn" and "cancelbtn" ask the cancel question (kinds may override).
    void Notify(const Notification& message) override;
    // The window's close button and Escape: nothing by default; kinds may choose a result.
    std::optional<int> EscapeResult() const override { return std::nullopt; }

    // Window's thread: asks the worker to stop and waits until it has returned, handling events
    // meanwhile (a question it asks). Later calls return at once.
    void StopWorker();

    // Worker side. Waits while the cancel question is open; true once a cancel was confirmed.
    bool Gate();
    // Worker side (or any thread): runs `update` on the window's thread, in order.
    void Post(std::function<void()> update);
    // Window's thread: the "percent" text ("<label> N%", label from the "Messages" key) and the
    // "progress" bar at `percent`.
    void ShowPercent(const char* labelKey, int percent);
    // Worker side: ends the pop-up with `result` after the updates posted before. When the
    // cancel question is open at that moment, the pop-up ends once it has been answered.
    void CloseFromWorker(int result);
    // Worker side: asks a question on the window's thread and waits for the answer (the
    // worker holds no lock meanwhile). `ask` runs on the window's thread.
    int AskOnWindowThread(const std::function<int()>& ask);

  private:
    void EndWithPendingResult();

    std::string languageSection_;
    std::string cancelQuestionKey_;
    std::mutex lock_;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> workerFinished_{false};
    bool questionOpen_ = false;
    std::optional<int> pendingResult_;
    std::thread worker_;
};

}  // namespace torvane::ui
