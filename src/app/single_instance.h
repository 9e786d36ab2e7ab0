// One running program per user: a lock file in the runtime folder tells a second start that the
// program runs, and a local socket beside it lets the second start ask the first to bring its
// window up. A lock left by a crashed instance is taken over (its process is gone).
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace torvane::app {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Start {
        kFirst,             // this process runs the program
        kOtherWindowShown,  // another instance runs and has brought its window up
        kOtherStarting,     // another instance runs but has no window (yet, or any more)
    };

    // folder: where the lock file and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    // Takes the lock, or asks the instance that holds it to show its window.
    Start Claim();
    // The window to bring up when another start asks; until it is set the answer is "starting".
    void SetWindow(QWidget* window);

  private:
    void AnswerRequest();
    void Answer(QLocalSocket* socket);
    Start AskRunningInstance();

    QString lockPath_;
    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
    QPointer<QWidget> window_;
};

// The runtime folder of the user (XDG_RUNTIME_DIR, or Qt's private fallback), created if needed.
QString InstanceFolder();

}  // namespace torvane::app
