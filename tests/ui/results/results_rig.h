// What the results-page tests share: a small FAT image made with mtools whose files were all
// deleted, a fast scan and type search of it through the workflow, and the two pages loaded from
// their layouts.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "workflow/found_file_list.h"
#include "workflow/scan_session.h"

class QWidget;

namespace torvane::ui {
class FileTypePage;
}

namespace torvane::ui::test {

// Builds `image` in `folder` with these files, all deleted afterwards:
//   /Camera Roll/   Day a.JPG, Day b.jpeg, day c.jpg (JPEG data), my notes; the folder too
//   /Letters/       letter 0.txt .. letter 9.txt, of 100 .. 1000 bytes in a shuffled order
//   /Many/          Pic 001.zzq .. Pic 520.zzq
//   /Clip x.rm
// Empty on success, else what failed.
QString MakeResultsImage(const QString& folder, const QString& image);

// Builds `image` in `folder`: a FAT16 volume with a folder "Trip" holding the files of
// TripFiles() and a subfolder "Sub", and a file "Loose.txt" in the root, all deleted
// afterwards (the folder with everything in it). Empty on success, else what failed.
QString MakeTripImage(const QString& folder, const QString& image);
// The files of MakeTripImage by their path below the root ("Trip/Sub/Map.txt"), and their bytes.
QMap<QString, QByteArray> TripFiles();

// The size of "letter N.txt".
int LetterSize(int n);

// A scan and search of one image; the results read through the session, which lives as long.
struct ScannedImage {
    QTemporaryDir logs;
    std::unique_ptr<workflow::ScanSession> session;
    workflow::FoundFileList results;
    // Opens, fast-scans and searches with `filter`; empty on success, else what failed.
    QString Scan(const std::string& image, const std::string& filter);
};

// A page layout of the skin, loaded as the window loads it.
std::unique_ptr<QWidget> LoadPage(const QString& layout);

// The path of a shared fixture image ("fat16"), in $TORVANE_FIXTURE_DIR or the configured folder.
std::string FixtureImage(const char* name);

// The shipped texts of `language` ("English", "Deutsch") in use.
void UseShippedLanguage(const QString& language);

}  // namespace torvane::ui::test
