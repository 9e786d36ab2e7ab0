#include "ui/kit/control_text.h"

#include "ui/kit/markup_label.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace torvane::ui {

bool SetControlText(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->property("pictureOnly").toBool()) {
            button->setAccessibleName(text);
            button->setToolTip(text);
        } else {
            button->setText(text);
        }
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* markup = qobject_cast<MarkupLabel*>(control)) {
        markup->SetText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(control)) {
        edit->setPlainText(text);
    } else {
        return false;
    }
    return true;
}

QString ControlText(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->property("pictureOnly").toBool() ? button->accessibleName() : button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* markup = qobject_cast<const MarkupLabel*>(control)) {
        return markup->Text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        return group->title();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(control)) {
        return line->text();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(control)) {
        return edit->toPlainText();
    }
    return {};
}

}  // namespace torvane::ui
