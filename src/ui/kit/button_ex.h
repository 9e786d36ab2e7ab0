#pragma once

#include <QPushButton>

namespace torvane::ui {

// Tag "ButtonEx": a push button that reports the mouse entering and leaving it while it is
// enabled (the window hears "onhot" and "offhot" with the mouse position).
class ButtonEx : public QPushButton {
    Q_OBJECT
  public:
    explicit ButtonEx(QWidget* parent = nullptr);
    bool IsHot() const { return hot_; }

  signals:
    void hotChanged(bool hot, QPoint position);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void SetHot(bool hot, QPoint position);
    bool hot_ = false;
};

}  // namespace torvane::ui
