#include "ui/popups/stage_text.h"

#include "ui/disk_list/disk_entry.h"
#include "ui/main_window/main_window_texts.h"

#include <QFileInfo>

namespace torvane::ui {

QString StageText(const DiskEntry& entry, const char* partitionKey, const char* imageKey,
                  bool imageKeyIsFormat) {
    if (entry.IsImage()) {
        const QString name = QFileInfo(QString::fromStdString(entry.imagePath)).fileName();
        return imageKeyIsFormat ? FormatMessage(imageKey, {name.toStdString()})
                                : Message(imageKey) + QLatin1Char(' ') + name;
    }
    return FormatMessage(partitionKey, {static_cast<int64_t>(entry.Key())});
}

}  // namespace torvane::ui
