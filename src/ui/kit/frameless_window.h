#pragma once

#include "ui/kit/skin_window.h"

#include <QWidget>

namespace torvane::ui {

// A top-level skin window (the main window): frameless, drawn and moved by the kit. Enter and
// Escape do nothing here.
class FramelessWindow : public QWidget, public SkinWindow {
    Q_OBJECT
  public:
    explicit FramelessWindow(QWidget* parent = nullptr);
};

}  // namespace torvane::ui
