// The command line of the desktop program.
#pragma once

#include <QStringList>

namespace torvane::app {

struct StartOptions {
    // Image files named with --image, to be listed as scan sources beside the disks.
    QStringList images;
};

// Parses the arguments (Qt's own, such as -platform, are already taken out by QApplication).
// --help and --version print and end the process; an unknown option prints the usage to stderr
// and ends it with status 2.
StartOptions ParseStartOptions(const QStringList& arguments);

}  // namespace torvane::app
