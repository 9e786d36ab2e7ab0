#include "preview/preview_text.h"

namespace torvane::preview {

QString BytesToPreviewText(std::span<const uint8_t> bytes) {
    static constexpr size_t kLineBytes = 1024;
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() + 2 * (bytes.size() / kLineBytes) + 3));
    bool brokeLast = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text.append(bytes[i] == 0 ? QChar(u'.') : QChar(static_cast<char16_t>(bytes[i])));
        brokeLast = (i + 1) % kLineBytes == 0;
        if (brokeLast) {
            text.append(QStringLiteral("\r\n"));
        }
    }
    if (!brokeLast) {
        text.append(QStringLiteral("\r\n"));
    }
    return text;
}

}  // namespace torvane::preview
