#include "preview_fixture.h"

#include "main_window_driver.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/list_ex.h"
#include "ui/main_window/main_window_names.h"
#include "ui/results/file_list_model.h"
#include "ui/results/results_page.h"
#include "ui/results/results_page_layout.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTreeView>
#include <QTreeWidgetItem>

namespace torvane::ui::test {
namespace {

bool Run(const QString& program, const QStringList& arguments, QString* error,
         const QString& workingFolder = {}) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    environment.insert("MTOOLSRC", "/dev/null");
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + " " + arguments.join(' ') + ": " +
                 QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

QImage ColourfulPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
        }
    }
    return image;
}

}  // namespace

bool BuildPreviewImage(const QString& image, int megabytes,
                       const std::vector<PlantedPreviewFile>& files, QString* error) {
    QFile::remove(image);
    if (!Run("mkfs.fat", {"-F", "32", "-C", image, QString::number(megabytes * 1024)}, error)) {
        return false;
    }
    QTemporaryDir folder;
    QStringList made;
    QStringList topFolders;
    for (const PlantedPreviewFile& file : files) {
        // The folders of a name with "/", each made once.
        const QStringList parts = file.name.split('/');
        for (qsizetype depth = 1; depth < parts.size(); ++depth) {
            const QString sub = parts.mid(0, depth).join('/');
            if (!made.contains(sub)) {
                made.append(sub);
                if (!Run("mmd", {"-i", image, "::" + sub}, error)) {
                    return false;
                }
            }
        }
        if (parts.size() > 1 && !topFolders.contains(parts.front())) {
            topFolders.append(parts.front());
        }
        const QString path = folder.filePath(QString(file.name).replace('/', '_'));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size()) {
            *error = "cannot write " + path;
            return false;
        }
        out.close();
        if (!Run("mcopy", {"-i", image, path, "::" + file.name}, error)) {
            return false;
        }
    }
    for (const PlantedPreviewFile& file : files) {
        if (!file.name.contains('/') && !Run("mdel", {"-i", image, "::" + file.name}, error)) {
            return false;
        }
    }
    for (const QString& top : topFolders) {
        if (!Run("mdeltree", {"-i", image, "::" + top}, error)) {
            return false;
        }
    }
    return true;
}

bool ScanForPreviews(CMainWnd& window, bool allCategories) {
    for (const char* name : kCategoryBoxes) {
        window.FindControl<QCheckBox>(name)->setChecked(allCategories);
    }
    Click(window, "BtnDeletedRecovery");
    SelectEntry(window, window.Disks()->Entries().front());
    return ScanToResults(window);
}

QByteArray PictureBytes(const char* format, int width, int height) {
    const QImage image = ColourfulPicture(width, height);
    if (qstrcmp(format, "tga") == 0) {
        // An uncompressed true-colour TGA, rows from the top.
        QByteArray bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = static_cast<char>(width & 0xFF);
        bytes[13] = static_cast<char>(width >> 8);
        bytes[14] = static_cast<char>(height & 0xFF);
        bytes[15] = static_cast<char>(height >> 8);
        bytes[16] = 24;
        bytes[17] = 0x20;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = image.pixel(x, y);
                bytes.append(static_cast<char>(qBlue(pixel)));
                bytes.append(static_cast<char>(qGreen(pixel)));
                bytes.append(static_cast<char>(qRed(pixel)));
            }
        }
        // The footer of a TGA 2.0 file, without which Qt takes it for no TGA.
        bytes.append(QByteArray(8, '\0'));
        bytes.append("TRUEVISION-XFILE.");
        bytes.append('\0');
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        qWarning("Qt cannot write %s", format);
    }
    return bytes;
}

QByteArray SampleBytes(const char* name) {
    QFile file(QStringLiteral(TORVANE_SAMPLE_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ArchiveBytes(const QString& tool, const std::vector<PlantedPreviewFile>& members,
                        QString* error) {
    QTemporaryDir folder;
    const QDir content(folder.filePath("content"));
    QStringList names;
    for (const PlantedPreviewFile& member : members) {
        const QString path = content.filePath(member.name);
        QFile out(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !out.open(QIODevice::WriteOnly) ||
            out.write(member.bytes) != member.bytes.size()) {
            *error = "cannot write " + path;
            return {};
        }
        names.append(member.name);
    }
    const QString archive = folder.filePath("archive." + tool);
    const QStringList arguments = tool == "7z" ? QStringList{"a", "-bd", "-bso0", archive} + names
                                               : QStringList{"-q", "-X", archive} + names;
    if (!Run(tool, arguments, error, content.path())) {
        return {};
    }
    QFile made(archive);
    return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
}

bool SelectFoundFile(CMainWnd& window, const char* typeKey, qsizetype size) {
    ResultsPage& results = *window.Results();
    QTreeWidgetItem* node = results.NodeItem(typeKey);
    if (node == nullptr) {
        qWarning("no type node %s", typeKey);
        return false;
    }
    results.TypeTree()->setCurrentItem(node);
    // Away first: the same row again would not count as a new selection.
    results.FileList()->setCurrentIndex(QModelIndex());
    FileListModel& model = *results.ListModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.RecordAt(row)->size == static_cast<uint64_t>(size)) {
            results.FileList()->setCurrentIndex(model.index(row, 1));
            return true;
        }
    }
    return false;
}

bool SelectListedFolder(CMainWnd& window, const QString& folder, const QString& child) {
    ResultsPage& results = *window.Results();
    auto* views = window.findChild<QTabWidget*>(kViewsName);
    views->setCurrentWidget(views->findChild<QWidget*>(kFolderViewName));
    QTreeWidgetItem* item = results.Folders()->FindChild(nullptr, folder);
    if (item == nullptr) {
        qWarning("no folder %s", qPrintable(folder));
        return false;
    }
    item->treeWidget()->setCurrentItem(item);
    results.FileList()->setCurrentIndex(QModelIndex());
    FileListModel& model = *results.ListModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::string_view name = model.RecordAt(row)->Name();
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) == child) {
            results.FileList()->setCurrentIndex(model.index(row, 1));
            return true;
        }
    }
    return false;
}

std::vector<PaneImage> PicturesInPane(QTextEdit* pane) {
    std::vector<PaneImage> pictures;
    QTextDocument* document = pane->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                pictures.push_back(
                    {document->resource(QTextDocument::ImageResource, QUrl(image.name()))
                         .value<QImage>(),
                     QSizeF(image.width(), image.height())});
            }
        }
    }
    return pictures;
}

}  // namespace torvane::ui::test
