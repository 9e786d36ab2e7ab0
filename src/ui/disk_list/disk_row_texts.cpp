#include "ui/disk_list/disk_row_texts.h"

#include <algorithm>
#include <string>

#include "ui/text/language_table.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"

namespace torvane::ui {

namespace {

std::string Message(const char* key) {
    return LanguageTable::LookUp(LanguageTable::Instance().GetSection("Messages"), key);
}

QString Qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString Size(uint64_t bytes) {
    return Qs(FormatSize(static_cast<int64_t>(bytes)));
}

QString Font5(const QString& text) {
    return QStringLiteral("{f 5}") + text + QStringLiteral("{/f}");
}

QString Labelled(const char* key, const QString& value) {
    return Qs(FormatText("%s %s", {Message(key), value.toStdString()}));
}

}  // namespace

QString PartitionName(const PartitionRecord& record) {
    if (record.volumeDevicePath.empty()) {
        // A partition the kernel made no node for is read as a range of its disk.
        if (record.fromOwnTable && record.partitionNumber > 0) {
            return Qs(
                FormatText("%s #%d", {record.diskDevicePath, int64_t{record.partitionNumber}}));
        }
        return Qs(FormatText("%d:", {int64_t{record.driveLetter}}));
    }
    QString name = Qs(record.volumeDevicePath);
    if (!record.rootPath.empty()) {
        name += QStringLiteral(" (") + Qs(record.rootPath) + QStringLiteral(")");
    }
    return name;
}

QString FileSystemText(const PartitionRecord& record) {
    std::string text = record.fileSystemName;
    if (text.empty()) {
        text = !record.ambiguousFileSystems.empty() ? record.ambiguousFileSystems : record.typeName;
    }
    if (!record.probeProblem.empty()) {
        text += (text.empty() ? "(" : " (") + record.probeProblem + ")";
    }
    return Qs(text);
}

QString DiskRowMarkup(const PartitionRecord& recordOfDisk) {
    QString text =
        Qs(FormatText("%s %d", {Message("MSG0202"), int64_t{recordOfDisk.diskNumber} + 1}));
    if (!recordOfDisk.diskDevicePath.empty()) {
        text += QStringLiteral(" (") + Qs(recordOfDisk.diskDevicePath) + QStringLiteral(")");
    }
    return QStringLiteral("{f 5}{x 5}{i DiskPage/removable_drive.png 1 0}{x 2}") + text +
           QStringLiteral("{/f}");
}

namespace {

QStringList RecordRowMarkup(const PartitionRecord& record, QString name) {
    if (!record.volumeLabel.empty()) {
        name += QStringLiteral(" ") + Qs(record.volumeLabel);
    }
    return {Font5(QStringLiteral("{x 2}") + name), Font5(FileSystemText(record)),
            Font5(Size(record.totalBytes))};
}

}  // namespace

QStringList PartitionRowMarkup(const PartitionRecord& record) {
    return RecordRowMarkup(record, PartitionName(record));
}

QStringList ImagePartitionRowMarkup(const PartitionRecord& record) {
    return RecordRowMarkup(record, Qs(FormatText("#%d", {int64_t{record.partitionNumber}})));
}

QString ImageGroupMarkup() {
    const std::string text =
        LanguageTable::LookUp(LanguageTable::Instance().GetSection("DiskPage"), "ImageFileGroup");
    return QStringLiteral("{f 7}{x 5}{i DiskPage/image_files.png 1 0}{x 2}") +
           (text.empty() ? QStringLiteral("Image File") : Qs(text)) + QStringLiteral("{/f}");
}

QStringList ImageRowMarkup(const QString& path, uint64_t bytes) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return {Font5(path.mid(cut + 1)), QString(), Font5(Size(bytes))};
}

DiskInfoTexts PartitionInfoTexts(const PartitionRecord& record) {
    const std::string label = record.volumeLabel;
    return {
        Labelled("MSG0203", PartitionName(record)),
        label.empty() ? Qs(Message("MSG0204")) : Labelled("MSG0204", Qs(label)),
        Labelled("MSG0205", FileSystemText(record)),
        Labelled("MSG0206", Size(record.totalBytes)),
        Labelled("MSG0207", Size(record.usedBytes)),
        Labelled("MSG0208", Size(record.freeBytes)),
    };
}

DiskInfoTexts ImageInfoTexts(const QString& path, uint64_t bytes) {
    return {Labelled("MSG0209", path), Labelled("MSG0210", Size(bytes))};
}

}  // namespace torvane::ui
