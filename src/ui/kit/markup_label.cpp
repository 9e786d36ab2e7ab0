#include "ui/kit/markup_label.h"

#include <QEvent>
#include <QPainter>

namespace torvane::ui {

MarkupLabel::MarkupLabel(QWidget* parent) : QWidget(parent), fonts_(DefaultFontTable(font())) {}

void MarkupLabel::SetText(const QString& text) {
    text_ = text;
    setAccessibleName(MarkupPlainText(text));
    updateGeometry();
    update();
}

void MarkupLabel::SetFonts(FontTable fonts) {
    fonts_ = std::move(fonts);
    updateGeometry();
    update();
}

QSize MarkupLabel::sizeHint() const {
    return PaintMarkup(nullptr, rect(), text_, font(), palette().color(foregroundRole()), fonts_);
}

void MarkupLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize used = sizeHint();
    // Vertically centred like a one-line label.
    const QRect area(0, std::max(0, (height() - used.height()) / 2), width(), used.height());
    PaintMarkup(&painter, area, text_, font(), palette().color(foregroundRole()), fonts_);
}

void MarkupLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        fonts_ = DefaultFontTable(font());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace torvane::ui
