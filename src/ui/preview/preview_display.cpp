#include "ui/preview/preview_display.h"

#include "preview/document_view.h"
#include "preview/preview_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/preview/preview_pane.h"
#include "ui/preview/preview_wnd.h"

#include <QFile>
#include <QTextEdit>

#include <vector>

namespace torvane::ui {

QString FileStartAsText(const std::filesystem::path& path, size_t count) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.read(static_cast<qint64>(count));
    if (bytes.isEmpty()) {
        return {};
    }
    return preview::BytesToPreviewText(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
}

void ShowPreviewResult(const CPreviewWnd& holder, QTextEdit* pane,
                       const std::filesystem::path& dataFolder) {
    if (pane == nullptr) {
        return;
    }
    pane->clear();
    if (holder.tempPath.empty()) {
        if (holder.byteCount > 0) {
            ShowTextInPane(pane, 0,
                           preview::BytesToPreviewText(
                               std::span<const uint8_t>(holder.buffer.data(), holder.byteCount)),
                           Qt::AlignLeft);
        }
        return;
    }
    const QString file = QString::fromStdString(holder.tempPath);
    const bool converted = holder.conversion.has_value() && *holder.conversion == err::kSuccess;
    if (holder.view != nullptr && holder.kind.pdf) {
        if (converted) {
            ShowPictureInPane(QString::fromStdString(preview::PdfPagePicture(dataFolder).string()),
                              pane, Message("MSG0905"));
        } else {
            ShowTextInPane(pane, 0, FileStartAsText(holder.tempPath), Qt::AlignLeft);
        }
        return;
    }
    if (holder.view != nullptr && holder.kind.document) {
        ShowTextInPane(pane, 0, converted ? holder.convertedText : FileStartAsText(holder.tempPath),
                       Qt::AlignLeft);
        return;
    }
    const QByteArray extension = QByteArray::fromStdString(holder.kind.extension);
    if (!holder.kind.document && PictureFormatReadable(extension)) {
        ShowPictureInPane(file, pane, Message("MSG0905"), extension);
        return;
    }
    // A picture Qt has no reader for (camera raw, PSD) or a document without a view: its bytes.
    ShowTextInPane(pane, 0, FileStartAsText(holder.tempPath), Qt::AlignLeft);
}

}  // namespace torvane::ui
