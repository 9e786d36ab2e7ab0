#include "app/picture_readers.h"

#include <QImageReader>
#include <string>

#include "app/test_hooks.h"

namespace torvane::app {

bool HasRequiredPictureReaders(const QList<QByteArray>& formats) {
    return formats.contains("jpeg") && formats.contains("png");
}

QList<QByteArray> AvailablePictureFormats() {
    std::string overridden;
    if (OverriddenImageFormats(&overridden))
        return QByteArray::fromStdString(overridden).split(',');
    return QImageReader::supportedImageFormats();
}

}  // namespace torvane::app
