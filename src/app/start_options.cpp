#include "app/start_options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace torvane::app {

StartOptions ParseStartOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Quillon Torvane: recovers deleted and lost files from disks, partitions and disk images.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption image(QStringList{"image"},
                                   "List the disk image FILE as a scan source (may be repeated).",
                                   "FILE");
    parser.addOption(image);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "torvane: %s\n%s", qPrintable(parser.errorText()),
                     qPrintable(parser.helpText()));
        std::exit(2);
    }
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (parser.isSet("version"))
        parser.showVersion();

    StartOptions options;
    for (const QString& file : parser.values(image))
        options.images.append(QFileInfo(file).absoluteFilePath());
    return options;
}

}  // namespace torvane::app
