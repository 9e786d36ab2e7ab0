// What the preview pane (a read-only QTextEdit) shows: text appended as a paragraph, or a
// picture from a file scaled to fit the pane.
#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

class QTextEdit;

namespace torvane::ui {

// The line spacing of the notices the pane shows instead of a preview, in twips.
inline constexpr int kNoticeLineSpacing = 1005;

// Appends `text` and a line break as one paragraph with that alignment; a spacing above 0 (in
// twips) sets the paragraph's line height to at least that much. An empty text changes
// nothing. The text's "\r\n" breaks become the pane's paragraphs; it is inserted as plain text,
// so nothing in it turns into a link or markup. Callers clear the pane first.
void ShowTextInPane(QTextEdit* pane, int lineSpacingTwips, const QString& text,
                    Qt::Alignment alignment);

// Inserts the picture of the file at `path`, centred and scaled down to fit the pane. The
// format comes from the file's contents, else from `formatHint` (the found file's extension:
// the preview file's own name says nothing). A picture that does not decode clears the pane
// and shows `fallback` as a notice; a missing file or an empty path leaves the pane as it is.
// True when a picture was inserted.
bool ShowPictureInPane(const QString& path, QTextEdit* pane, const QString& fallback,
                       const QByteArray& formatHint = {});

// True when Qt has a reader for pictures with that extension (lower case, no dot).
bool PictureFormatReadable(const QByteArray& extension);

}  // namespace torvane::ui
