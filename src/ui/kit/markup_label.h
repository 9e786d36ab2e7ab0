#pragma once

#include "ui/kit/markup.h"

#include <QWidget>

namespace torvane::ui {

// Tag "MarkupLabel": a text control that draws the inline markup of markup.h in the palette's
// text colour. Its accessible name is the plain text.
class MarkupLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)
  public:
    explicit MarkupLabel(QWidget* parent = nullptr);
    QString Text() const { return text_; }
    void SetText(const QString& text);
    void SetFonts(FontTable fonts);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    FontTable fonts_;
};

}  // namespace torvane::ui
