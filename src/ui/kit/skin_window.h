#pragma once

#include "ui/kit/notification.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;

namespace torvane::ui {

class WindowChrome;

// What every skin window shares: its layout from the skin archive, its controls found by name,
// the notifications of those controls delivered to Notify, timers, and the frameless frame.
// A window class derives from a Qt window class and from this, for example
//     class CMainWnd : public FramelessWindow   (layout "skin", section "MainWnd")
// loads its layout in its constructor and overrides Notify.
class SkinWindow {
  public:
    explicit SkinWindow(QWidget* window);
    virtual ~SkinWindow();
    SkinWindow(const SkinWindow&) = delete;
    SkinWindow& operator=(const SkinWindow&) = delete;

    // Builds the window from ":/skin/xml/<name>.ui"; false when the layout cannot be read.
    bool LoadLayout(const QString& name);
    const QString& LayoutName() const { return layoutName_; }
    QWidget* Root() const { return root_; }
    const WindowChrome* Chrome() const { return chrome_; }

    template <class T = QWidget>
    T* FindControl(const QString& name) const {
        if (root_ == nullptr) {
            return nullptr;
        }
        if (root_->objectName() == name) {
            return qobject_cast<T*>(root_.data());
        }
        return root_->findChild<T*>(name);
    }

    // Makes a control added after the layout loaded (and the controls below it) notify too.
    void WatchControl(QWidget* control);

    // A "timer" notification from control every interval ms (wParam id) until KillTimer.
    void SetTimer(QWidget* control, int id, int intervalMs);
    void KillTimer(QWidget* control, int id);

    // Receives every notification of the window's controls, and "windowinit" when the window
    // is shown the first time. The default handles the caption buttons minbtn, maxbtn,
    // restorebtn and closebtn; windows call it for what they leave alone.
    virtual void Notify(const Notification& message);

  protected:
    QWidget* Self() const { return window_; }

  private:
    QWidget* window_;
    QPointer<QWidget> root_;
    WindowChrome* chrome_ = nullptr;
    QString layoutName_;
    QHash<QPair<QWidget*, int>, QPointer<QTimer>> timers_;
};

}  // namespace torvane::ui
