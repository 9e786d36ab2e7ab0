#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace torvane::ui {

// The frame of a frameless skin window, read from the layout's root properties
// captionHeight, cornerRadius and resizeBorder.
struct FrameSettings {
    int captionHeight = 0;
    int cornerRadius = 0;
    int resizeBorder = 0;
    int shadowSize = 4;
};

FrameSettings ReadFrameSettings(const QWidget* root);

// Draws and moves a frameless top-level window: dragging in the caption band (except over
// controls that take the mouse), resizing at its border, a double click in the band toggling
// the maximised state when the layout has "maxbtn". Where a compositor runs the window gets
// rounded corners and a shadow, otherwise a plain square frame in the palette's colours.
class WindowChrome : public QObject {
    Q_OBJECT
  public:
    WindowChrome(QWidget* window, QWidget* root, FrameSettings settings,
                 std::function<void()> onFirstShow);
    bool Rounded() const { return rounded_; }
    int Margin() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Paint();
    void ApplyMargins();
    void UpdateCaptionButtons();
    Qt::Edges EdgesAt(QPoint position) const;
    bool InCaption(QPoint position) const;
    void ResizeByHand(QPoint globalPosition);

    QWidget* window_;
    QWidget* root_;
    FrameSettings settings_;
    std::function<void()> onFirstShow_;
    bool rounded_ = false;
    bool shown_ = false;
    // Moving and resizing by hand where no window manager does it.
    bool dragging_ = false;
    QPoint dragOffset_;
    Qt::Edges resizing_;
    QPoint resizeStart_;
    QRect startGeometry_;
};

}  // namespace torvane::ui
