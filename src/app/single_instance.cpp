#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include "app/test_hooks.h"

namespace torvane::app {

namespace {

// Named after the machine-wide mutex of the original program, so that one name marks "Torvane
// runs" everywhere.
constexpr const char* kInstanceName = "Quillon_Torvane_2015_For_Windows";
constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownAnswer = "shown\n";
constexpr const char* kStartingAnswer = "starting\n";
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 3000;

}  // namespace

QString InstanceFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(QDir(folder).filePath(QString::fromLatin1(kInstanceName) + ".lock")),
      socketPath_(QDir(folder).filePath(QString::fromLatin1(kInstanceName) + ".socket")),
      lock_(lockPath_) {
    // Never stale by age: only a lock whose process is gone is taken over (QLockFile checks the
    // process id and name written into it).
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::AnswerRequest);
}

SingleInstance::Start SingleInstance::Claim() {
    if (!lock_.tryLock(0)) {
        if (lock_.error() == QLockFile::LockFailedError)
            return AskRunningInstance();
        // No lock can be made here at all (a folder without write access): run as the first
        // instance rather than refuse to start.
        TestLog("instance lock: cannot be made");
        return Start::kFirst;
    }
    // The lock is ours, so a socket file left behind belongs to a crashed instance.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_))
        TestLog("instance socket: " + server_.errorString().toStdString());
    return Start::kFirst;
}

void SingleInstance::SetWindow(QWidget* window) {
    window_ = window;
}

void SingleInstance::AnswerRequest() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
        Answer(socket);  // the request may have come with the connection
    }
}

void SingleInstance::Answer(QLocalSocket* socket) {
    if (!socket->canReadLine())
        return;
    if (socket->readLine() == kShowRequest) {
        if (window_ == nullptr) {
            socket->write(kStartingAnswer);
        } else {
            window_->showNormal();
            window_->raise();
            window_->activateWindow();
            TestLog("raised");
            socket->write(kShownAnswer);
        }
        socket->flush();
    }
    socket->disconnectFromServer();
}

SingleInstance::Start SingleInstance::AskRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return Start::kOtherStarting;  // it has the lock but does not listen yet
    socket.write(kShowRequest);
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return Start::kOtherStarting;
    }
    return socket.readLine() == kShownAnswer ? Start::kOtherWindowShown : Start::kOtherStarting;
}

}  // namespace torvane::app
