#include "ui/kit/frameless_window.h"

namespace torvane::ui {

FramelessWindow::FramelessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), SkinWindow(this) {}

}  // namespace torvane::ui
