// Labels of the disk information panel: a text too long for the label ends in "...", and the
// whole text is the label's tool tip and accessible name.
#pragma once

#include <QString>

class QLabel;

namespace torvane::ui {

// Sets the text; the label keeps eliding it again whenever it is resized.
void SetElidedText(QLabel* label, const QString& text);
// The whole text last set, not the elided one.
QString FullText(const QLabel* label);

}  // namespace torvane::ui
