#include "ui/preview/preview_pane.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <atomic>

namespace torvane::ui {
namespace {

constexpr double kTwipsPerInch = 1440.0;
// Room kept free around a picture so that it fits without a scroll bar.
constexpr int kPictureMargin = 16;

void SetParagraph(QTextCursor& cursor, Qt::Alignment alignment, qreal lineHeight) {
    QTextBlockFormat format = cursor.blockFormat();
    format.setAlignment(alignment);
    if (lineHeight > 0) {
        // The spacing given, but never less than one line of the text.
        format.setLineHeight(lineHeight, QTextBlockFormat::MinimumHeight);
    }
    format.setIndent(0);
    format.setTextIndent(0);
    cursor.setBlockFormat(format);
}

QImage ReadPicture(const QString& path, const QByteArray& formatHint) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && !formatHint.isEmpty()) {
        // Formats without a signature (TGA) are known by their extension only.
        QImageReader byName(path, formatHint);
        image = byName.read();
    }
    return image;
}

}  // namespace

void ShowTextInPane(QTextEdit* pane, int lineSpacingTwips, const QString& text,
                    Qt::Alignment alignment) {
    if (pane == nullptr || text.isEmpty()) {
        return;
    }
    pane->setAutoFormatting(QTextEdit::AutoNone);
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    const qreal lineHeight =
        lineSpacingTwips > 0 ? lineSpacingTwips * pane->logicalDpiY() / kTwipsPerInch : 0.0;
    SetParagraph(cursor, alignment, lineHeight);
    QString paragraphs = text;
    paragraphs.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    cursor.insertText(paragraphs + QLatin1Char('\n'));
    // The reader starts at the top of what was shown.
    pane->moveCursor(QTextCursor::Start);
}

bool ShowPictureInPane(const QString& path, QTextEdit* pane, const QString& fallback,
                       const QByteArray& formatHint) {
    if (pane == nullptr || path.isEmpty() || !QFileInfo(path).isFile()) {
        return false;
    }
    const QImage image = ReadPicture(path, formatHint);
    if (image.isNull() || (image.width() <= 2 && image.height() <= 2)) {
        pane->clear();
        ShowTextInPane(pane, kNoticeLineSpacing, fallback, Qt::AlignHCenter);
        return false;
    }
    // Each picture under a name of its own: the document keeps resources by name.
    static std::atomic<int> serial = 0;
    const QUrl name(QStringLiteral("preview-picture:%1").arg(++serial));
    pane->document()->addResource(QTextDocument::ImageResource, name, image);

    const QSize room =
        (pane->viewport()->size() - QSize(kPictureMargin, kPictureMargin)).expandedTo(QSize(1, 1));
    const QSize shown = image.size().boundedTo(room) == image.size()
                            ? image.size()
                            : image.size().scaled(room, Qt::KeepAspectRatio);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    SetParagraph(cursor, Qt::AlignHCenter, 0);
    cursor.insertImage(format);
    pane->moveCursor(QTextCursor::Start);
    return true;
}

bool PictureFormatReadable(const QByteArray& extension) {
    return !extension.isEmpty() && QImageReader::supportedImageFormats().contains(extension);
}

}  // namespace torvane::ui
