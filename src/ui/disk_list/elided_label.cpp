#include "ui/disk_list/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace torvane::ui {

namespace {

constexpr char kFullText[] = "elidedFullText";

void Elide(QLabel* label) {
    const QString text = FullText(label);
    const int width = label->contentsRect().width();
    label->setText(width > 0 ? label->fontMetrics().elidedText(text, Qt::ElideRight, width) : text);
}

class ResizeWatcher : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            Elide(static_cast<QLabel*>(watched));
        }
        return false;
    }
};

}  // namespace

void SetElidedText(QLabel* label, const QString& text) {
    if (label == nullptr) {
        return;
    }
    if (!label->property(kFullText).isValid()) {
        label->installEventFilter(new ResizeWatcher(label));
        // A long text must not widen the panel; it is cut instead.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    }
    label->setProperty(kFullText, text);
    label->setToolTip(text);
    label->setAccessibleName(text);
    Elide(label);
}

QString FullText(const QLabel* label) {
    return label->property(kFullText).toString();
}

}  // namespace torvane::ui
