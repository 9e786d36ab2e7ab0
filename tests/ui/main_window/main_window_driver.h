// Driving the real main window in tests and screenshots: a window over an empty system root (so
// that only the images given are listed) with its own scan-log folder, clicks as a user makes
// them, and answers to the message boxes and file dialogs it opens.
#pragma once

#include "ui/main_window/main_window.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <filesystem>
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

}  // namespace torvane::ui::test
