// The picture readers the preview pane and the skin rely on: JPEG and PNG must be readable, or
// the program cannot complete its start.
#pragma once

#include <QByteArray>
#include <QList>

namespace torvane::app {

// True when the formats (as QImageReader::supportedImageFormats names them) hold jpeg and png.
bool HasRequiredPictureReaders(const QList<QByteArray>& formats);
// The formats this process can read (Qt's readers, or what a test gives).
QList<QByteArray> AvailablePictureFormats();

}  // namespace torvane::app
