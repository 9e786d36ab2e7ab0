// Renders every SVG below SOURCE to PNG files at 1x and 2x below TARGET, keeping the folders:
// SOURCE/MessageBox/error.svg gives TARGET/MessageBox/error.png and error@2x.png.
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    const QDir source(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const QDir target(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    int failures = 0;
    for (QDirIterator it(source.path(), {QStringLiteral("*.svg")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        const QString relative = source.relativeFilePath(path).chopped(4);
        QDir().mkpath(QFileInfo(target.filePath(relative)).absolutePath());
        for (const int scale : {1, 2}) {
            QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
            if (!image.save(target.filePath(relative + suffix))) {
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
