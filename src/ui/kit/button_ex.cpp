#include "ui/kit/button_ex.h"

#include <QEnterEvent>

namespace torvane::ui {

ButtonEx::ButtonEx(QWidget* parent) : QPushButton(parent) {}

void ButtonEx::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    SetHot(true, event->position().toPoint());
}

void ButtonEx::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    SetHot(false, mapFromGlobal(QCursor::pos()));
}

void ButtonEx::SetHot(bool hot, QPoint position) {
    if (!isEnabled() || hot == hot_) {
        return;
    }
    hot_ = hot;
    update();
    emit hotChanged(hot, position);
}

}  // namespace torvane::ui
