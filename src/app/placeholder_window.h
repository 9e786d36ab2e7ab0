// The program's window until the wizard of the main window takes its place: the product name,
// a line saying that the window is still being built, and the image files given on the command
// line, which the disk list will show as scan sources.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

namespace torvane::app {

struct PlaceholderTexts {
    QString productName;
    QString notice;
    QString imagesHeading;
};

class PlaceholderWindow : public QMainWindow {
    Q_OBJECT

  public:
    PlaceholderWindow(const PlaceholderTexts& texts, const QStringList& images,
                      QWidget* parent = nullptr);
};

}  // namespace torvane::app
