#include "ui/kit/popup_window.h"

#include "ui/kit/language_section.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

namespace torvane::ui {

CPopUpWnd::CPopUpWnd(QString layoutName)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      SkinWindow(this),
      pendingLayout_(std::move(layoutName)) {}

bool CPopUpWnd::ShowPopup(QWidget* owner, int width, int height) {
    if (owner != nullptr) {
        setParent(owner->window(), windowFlags());
    }
    if (Root() == nullptr && !LoadLayout(pendingLayout_)) {
        qWarning("CPopUpWnd::GetSkinFile: no layout %s", qPrintable(pendingLayout_));
        return false;
    }
    // Buttons never act as the dialog's default: Enter presses nothing.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    CentreOnOwner();
    return true;
}

void CPopUpWnd::CentreOnOwner() {
    const QWidget* owner = parentWidget();
    QRect area;
    if (owner != nullptr) {
        area = owner->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void CPopUpWnd::FitContents() {
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalMinimumSize().height();
    if (needed > height()) {
        resize(width(), needed);
        CentreOnOwner();
    }
}

int CPopUpWnd::RunModal() {
    return exec();
}

void CPopUpWnd::Release() {
    deleteLater();
}

void CPopUpWnd::ApplyLanguage(const std::string& sectionName) {
    ApplyLanguageSection(this, sectionName);
}

void CPopUpWnd::Notify(const Notification& message) {
    if (message.type == QLatin1String("windowinit")) {
        // A modal pop-up takes the keyboard, also where no window manager hands it over.
        activateWindow();
        OnWindowInit();
        return;
    }
    if (message.type == QLatin1String("click")) {
        if (message.senderName == QLatin1String("closebtn") ||
            message.senderName == QLatin1String("cancelbtn")) {
            done(kResultCancel);
            return;
        }
        if (message.senderName == QLatin1String("okbtn")) {
            done(kResultOk);
            return;
        }
    }
    SkinWindow::Notify(message);
}

void CPopUpWnd::reject() {
    done(kResultCancel);
}

void CPopUpWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (const auto result = EscapeResult()) {
                done(*result);
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

}  // namespace torvane::ui
