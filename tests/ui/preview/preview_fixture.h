// A small FAT32 image for the preview tests, made at test time with mkfs.fat and mtools: the
// files are copied in and deleted again, so that a quick scan lists them all.
#pragma once

#include "engine/found_file.h"
#include "ui/main_window/main_window.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

class QTextEdit;

namespace torvane::ui::test {

struct PlantedPreviewFile {
    QString name;
    QByteArray bytes;
};

// Builds `image` (`megabytes` in size) holding `files` (a name with "/" in folders), all
// deleted. False, with the tool's
// output in *error, when a tool failed.
bool BuildPreviewImage(const QString& image, int megabytes,
                       const std::vector<PlantedPreviewFile>& files, QString* error);

// A quick scan of the window's only image to its results page. With `allCategories` every
// category box is checked (the other files are searched too), else none is (every type of the
// five category lists is). False when the results page did not come.
bool ScanForPreviews(CMainWnd& window, bool allCategories);

// A picture of that many pixels in several colours, in the format's own bytes: Qt writes most
// formats; TGA, which Qt only reads, is written here.
QByteArray PictureBytes(const char* format, int width, int height);

// The contents of a file of the committed samples.
QByteArray SampleBytes(const char* name);

// The bytes of an archive of `members` (a name with "/" in folders) made by `tool`: "zip" or
// "7z". Empty, with the tool's output in *error, when the tool failed.
QByteArray ArchiveBytes(const QString& tool, const std::vector<PlantedPreviewFile>& members,
                        QString* error);

// Selects the found file of that type key and size in the results list: the window previews it
// (the call returns once the preview pop-up has closed). False when no such row is listed.
bool SelectFoundFile(CMainWnd& window, const char* typeKey, qsizetype size);

// Shows the folder view, lists the top-level folder named `folder` and selects its child
// `child` in the results list. False when either is not there.
bool SelectListedFolder(CMainWnd& window, const QString& folder, const QString& child);

// A picture in the pane: the image the pane's document holds and the size it is shown at.
struct PaneImage {
    QImage image;
    QSizeF shown;
};
std::vector<PaneImage> PicturesInPane(QTextEdit* pane);

}  // namespace torvane::ui::test
