// Driving the real main window in tests and screenshots: a window over an empty system root (so
// that only the images given are listed) with its own scan-log folder, clicks as a user makes
// them, and answers to the message boxes and file dialogs it opens.
#pragma once

#include "ui/main_window/main_window.h"
#include "ui/popups/process_popup.h"

#include <QApplication>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace torvane::ui {
struct DiskEntry;
}

namespace torvane::ui::test {

class MainWindowUnderTest {
  public:
    // `folder` holds the scan logs and, unless another `sysRoot` is given, an empty system root;
    // a real root lists every disk. The window is shown.
    MainWindowUnderTest(const QString& folder, const QStringList& images,
                        const std::filesystem::path& sysRoot = {});
    CMainWnd& Window() { return *window_; }
    const std::filesystem::path& ScanLogRoot() const { return scanLogRoot_; }

  private:
    std::filesystem::path scanLogRoot_;
    std::unique_ptr<CMainWnd> window_;
};

// A click in the middle of the named control (of a check box: on its indicator).
void Click(CMainWnd& window, const char* name);
// Makes the entry's row the selected row of the disk list.
void SelectEntry(CMainWnd& window, const DiskEntry* entry);
// Clicks "Start Scan" and waits until the search has shown its results page; false when it did
// not within a minute.
bool ScanToResults(CMainWnd& window);
// Checks a category node of the type tree (0 photo .. 5 other).
void CheckCategory(CMainWnd& window, int group);

// Answers the message boxes the window opens, one answer each in order (1 OK, 2 cancel), and
// keeps their texts.
class MessageBoxAnswers : public QObject {
    Q_OBJECT
  public:
    explicit MessageBoxAnswers(std::vector<int> answers = {});
    void Add(int answer) { answers_.push_back(answer); }
    const QStringList& Texts() const { return texts_; }

  private:
    void Poll();
    QTimer poll_;
    std::vector<int> answers_;
    QStringList texts_;
};

// Picks `path` in the next file dialog the window opens (a folder or a file), or cancels it when
// `path` is empty.
class FileDialogAnswer : public QObject {
    Q_OBJECT
  public:
    explicit FileDialogAnswer(QString path);
    bool Answered() const { return answered_; }

  private:
    void Poll();
    QTimer poll_;
    QString path_;
    bool answered_ = false;
};

// Answers the file dialogs the window opens, one path each in order; an empty path, or none left,
// cancels the dialog. A path ending in "/" takes the name the dialog offered in that folder.
// Asked whether to replace an existing file, it answers yes. Keeps the file name each dialog
// offered before it was answered.
class FileDialogAnswers : public QObject {
    Q_OBJECT
  public:
    explicit FileDialogAnswers(QStringList paths);
    const QStringList& Offered() const { return offered_; }

  private:
    void Poll();
    QTimer poll_;
    QStringList paths_;
    QStringList offered_;
};

// Closes the next recovery pop-up with "Finish" once its work is over, keeping what it showed.
class RecoveryFinisher : public QObject {
    Q_OBJECT
  public:
    struct Row {
        QString path;
        QString status;
        bool red = false;
    };
    RecoveryFinisher();
    bool Finished() const { return finished_; }
    // "recovered" as the work ended, and the rows of "DetailList" from the top.
    const QString& Counters() const { return counters_; }
    const std::vector<Row>& Rows() const { return rows_; }

  private:
    void Poll();
    QTimer poll_;
    bool finished_ = false;
    QString counters_;
    std::vector<Row> rows_;
};

// Holds the worker of a progress pop-up at a cancel check: at the first check where `stops[0]`
// says so (asked on the worker), then, once released, at the first where `stops[1]` does, and so
// on. While it lives no other gate hook may be set.
class WorkerHold {
  public:
    using Stop = std::function<bool(const ProcessPopup&)>;
    explicit WorkerHold(std::vector<Stop> stops);
    explicit WorkerHold(Stop stop) : WorkerHold(std::vector<Stop>{std::move(stop)}) {}
    ~WorkerHold();
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    // The stop the worker waits at now (1 for the first), 0 while it runs.
    int HeldAt() const { return heldAt_.load(); }
    bool Held() const { return HeldAt() != 0; }
    // Lets the worker go on; returns once it has.
    void Release();

  private:
    std::vector<Stop> stops_;
    std::atomic<size_t> next_{0};
    std::atomic<int> heldAt_{0};
    std::atomic<bool> release_{false};
    std::atomic<bool> ending_{false};
};

// Runs `step` every 10 ms on the window's thread, also inside its modal loops, until it returns
// true; never inside itself (a click in it may open a modal box).
class Poller {
  public:
    explicit Poller(std::function<bool()> step);
    bool Done() const { return done_; }

  private:
    std::function<bool()> step_;
    QTimer timer_;
    bool done_ = false;
    bool running_ = false;
};

// The modal pop-up on show when it is of that kind.
template <class Kind>
Kind* ActivePopup() {
    return qobject_cast<Kind*>(QApplication::activeModalWidget());
}

}  // namespace torvane::ui::test
