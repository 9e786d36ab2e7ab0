#include "ui/kit/skin_window.h"

#include "ui/kit/notification_bridge.h"
#include "ui/kit/skin_loader.h"
#include "ui/kit/window_chrome.h"

#include <QTimer>
#include <QVBoxLayout>

namespace torvane::ui {

SkinWindow::SkinWindow(QWidget* window) : window_(window) {}

SkinWindow::~SkinWindow() = default;

bool SkinWindow::LoadLayout(const QString& name) {
    SkinLoader loader;
    QWidget* root = loader.LoadLayout(name, window_);
    if (root == nullptr) {
        return false;
    }
    layoutName_ = name;
    root_ = root;
    auto* frame = new QVBoxLayout(window_);
    frame->setSpacing(0);
    frame->addWidget(root);
    window_->setWindowTitle(root->windowTitle());
    window_->resize(root->size());
    chrome_ = new WindowChrome(window_, root, ReadFrameSettings(root), [this] {
        Notify(Notification{QStringLiteral("windowinit"), root_->objectName(), window_, nullptr, 0,
                            0});
    });
    WatchControl(root);
    return true;
}

void SkinWindow::WatchControl(QWidget* control) {
    ConnectNotifications(control, [this](const Notification& message) { Notify(message); });
}

void SkinWindow::SetTimer(QWidget* control, int id, int intervalMs) {
    KillTimer(control, id);
    // The timer belongs to its control and ends with it.
    auto* timer = new QTimer(control);
    QObject::connect(timer, &QTimer::timeout, window_, [this, control, id] {
        Notify(
            Notification{QStringLiteral("timer"), control->objectName(), control, nullptr, id, 0});
    });
    timers_.insert({control, id}, timer);
    timer->start(intervalMs);
}

void SkinWindow::KillTimer(QWidget* control, int id) {
    if (const QPointer<QTimer> timer = timers_.take({control, id}); timer != nullptr) {
        timer->stop();
        timer->deleteLater();
    }
}

void SkinWindow::Notify(const Notification& message) {
    if (message.type != QLatin1String("click")) {
        return;
    }
    if (message.senderName == QLatin1String("minbtn")) {
        window_->showMinimized();
    } else if (message.senderName == QLatin1String("maxbtn")) {
        window_->showMaximized();
    } else if (message.senderName == QLatin1String("restorebtn")) {
        window_->showNormal();
    } else if (message.senderName == QLatin1String("closebtn")) {
        window_->close();
    }
}

}  // namespace torvane::ui
