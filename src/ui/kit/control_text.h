#pragma once

#include <QString>

class QWidget;

namespace torvane::ui {

// Sets the text a control shows: a button's or label's text, a group box's title, an edit's
// contents. A picture-only button (property "pictureOnly" true) shows no text: the text
// becomes its accessible name and tool tip. Returns false for a control that has no text.
bool SetControlText(QWidget* control, const QString& text);

// The text a control shows, or an empty text.
QString ControlText(const QWidget* control);

}  // namespace torvane::ui
