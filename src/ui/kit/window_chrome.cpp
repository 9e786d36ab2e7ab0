#include "ui/kit/window_chrome.h"

#include "ui/kit/compositor.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace torvane::ui {

FrameSettings ReadFrameSettings(const QWidget* root) {
    FrameSettings settings;
    settings.captionHeight = root->property("captionHeight").toInt();
    settings.cornerRadius = root->property("cornerRadius").toInt();
    settings.resizeBorder = root->property("resizeBorder").toInt();
    return settings;
}

WindowChrome::WindowChrome(QWidget* window, QWidget* root, FrameSettings settings,
                           std::function<void()> onFirstShow)
    : QObject(window),
      window_(window),
      root_(root),
      settings_(settings),
      onFirstShow_(std::move(onFirstShow)),
      rounded_(CompositorActive()) {
    window_->setWindowFlag(Qt::FramelessWindowHint, true);
    if (rounded_) {
        window_->setAttribute(Qt::WA_TranslucentBackground);
    }
    window_->setMouseTracking(true);
    window_->installEventFilter(this);
    ApplyMargins();
    UpdateCaptionButtons();
}

int WindowChrome::Margin() const {
    if (window_->isMaximized() || window_->isFullScreen()) {
        return 0;
    }
    // Rounded windows leave room for the shadow; square ones for a one-pixel border.
    return rounded_ ? settings_.shadowSize : 1;
}

void WindowChrome::ApplyMargins() {
    const int margin = Margin();
    if (QLayout* layout = window_->layout()) {
        layout->setContentsMargins(margin, margin, margin, margin);
    }
    const QSize rootMinimum = root_->minimumSize();
    window_->setMinimumSize(rootMinimum + QSize(2 * margin, 2 * margin));
}

void WindowChrome::UpdateCaptionButtons() {
    auto* maximise = root_->findChild<QWidget*>(QStringLiteral("maxbtn"));
    auto* restore = root_->findChild<QWidget*>(QStringLiteral("restorebtn"));
    if (maximise != nullptr && restore != nullptr) {
        maximise->setVisible(!window_->isMaximized());
        restore->setVisible(window_->isMaximized());
    }
}

bool WindowChrome::InCaption(QPoint position) const {
    const int margin = Margin();
    return position.y() >= margin && position.y() < margin + settings_.captionHeight;
}

Qt::Edges WindowChrome::EdgesAt(QPoint position) const {
    Qt::Edges edges;
    if (settings_.resizeBorder <= 0 || window_->isMaximized()) {
        return edges;
    }
    const int reach = Margin() + settings_.resizeBorder;
    const QRect area = window_->rect();
    if (position.x() < reach) {
        edges |= Qt::LeftEdge;
    }
    if (position.x() >= area.width() - reach) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < reach) {
        edges |= Qt::TopEdge;
    }
    if (position.y() >= area.height() - reach) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void WindowChrome::Paint() {
    QPainter painter(window_);
    const QPalette& palette = window_->palette();
    const int margin = Margin();
    const QRectF body = QRectF(window_->rect()).adjusted(margin, margin, -margin, -margin);
    if (!rounded_ || margin == 0) {
        painter.fillRect(window_->rect(), palette.color(QPalette::Window));
        if (margin > 0) {
            painter.setPen(palette.color(QPalette::Mid));
            painter.drawRect(window_->rect().adjusted(0, 0, -1, -1));
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(window_->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A soft shadow: rings of falling opacity around the body.
    for (int ring = margin; ring > 0; --ring) {
        QColor shade = palette.color(QPalette::Shadow);
        shade.setAlpha(60 / ring);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(body.adjusted(-ring, -ring, ring, ring),
                                settings_.cornerRadius + ring, settings_.cornerRadius + ring);
    }
    painter.setBrush(palette.color(QPalette::Window));
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), settings_.cornerRadius,
                            settings_.cornerRadius);
}

void WindowChrome::ResizeByHand(QPoint globalPosition) {
    const QPoint moved = globalPosition - resizeStart_;
    const QSize minimum = window_->minimumSize();
    QRect geometry = startGeometry_;
    // The edge opposite the dragged one stays; the window never shrinks below its minimum.
    if (resizing_ & Qt::LeftEdge) {
        geometry.setLeft(
            std::min(geometry.left() + moved.x(), geometry.right() + 1 - minimum.width()));
    }
    if (resizing_ & Qt::RightEdge) {
        geometry.setRight(
            std::max(geometry.right() + moved.x(), geometry.left() + minimum.width() - 1));
    }
    if (resizing_ & Qt::TopEdge) {
        geometry.setTop(
            std::min(geometry.top() + moved.y(), geometry.bottom() + 1 - minimum.height()));
    }
    if (resizing_ & Qt::BottomEdge) {
        geometry.setBottom(
            std::max(geometry.bottom() + moved.y(), geometry.top() + minimum.height() - 1));
    }
    window_->setGeometry(geometry);
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            if (!shown_) {
                shown_ = true;
                if (onFirstShow_) {
                    onFirstShow_();
                }
            }
            break;
        case QEvent::Paint: Paint(); break;
        case QEvent::WindowStateChange:
            ApplyMargins();
            UpdateCaptionButtons();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || window_->windowHandle() == nullptr) {
                break;
            }
            const QPoint position = mouse->position().toPoint();
            if (const Qt::Edges edges = EdgesAt(position); edges != Qt::Edges()) {
                if (!window_->windowHandle()->startSystemResize(edges)) {
                    resizing_ = edges;
                    resizeStart_ = mouse->globalPosition().toPoint();
                    startGeometry_ = window_->geometry();
                }
                return true;
            }
            if (InCaption(position)) {
                // Without a window manager the system move is refused; move by hand then.
                if (!window_->windowHandle()->startSystemMove()) {
                    dragging_ = true;
                    dragOffset_ = mouse->globalPosition().toPoint() - window_->pos();
                }
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (dragging_) {
                window_->move(mouse->globalPosition().toPoint() - dragOffset_);
                return true;
            }
            if (resizing_ != Qt::Edges()) {
                ResizeByHand(mouse->globalPosition().toPoint());
                return true;
            }
            const Qt::Edges edges = EdgesAt(mouse->position().toPoint());
            if (edges == (Qt::LeftEdge | Qt::TopEdge) ||
                edges == (Qt::RightEdge | Qt::BottomEdge)) {
                window_->setCursor(Qt::SizeFDiagCursor);
            } else if (edges == (Qt::RightEdge | Qt::TopEdge) ||
                       edges == (Qt::LeftEdge | Qt::BottomEdge)) {
                window_->setCursor(Qt::SizeBDiagCursor);
            } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
                window_->setCursor(Qt::SizeHorCursor);
            } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
                window_->setCursor(Qt::SizeVerCursor);
            } else {
                window_->unsetCursor();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            resizing_ = Qt::Edges();
            break;
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (InCaption(mouse->position().toPoint()) &&
                root_->findChild<QWidget*>(QStringLiteral("maxbtn")) != nullptr) {
                window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
                return true;
            }
            break;
        }
        default: break;
    }
    return false;
}

}  // namespace torvane::ui
