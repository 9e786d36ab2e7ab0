// The program's window until the wizard of the main window takes its place: the product name,
// a line saying that the window is still being built, and the image files given on the command
// line, which the disk list will show as scan sources.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;

namespace torvane::app {

struct PlaceholderTexts {
    QString productName;
    QString notice;
    QString imagesHeading;
};

class PlaceholderWindow : public QMainWindow {
    Q_OBJECT

  public:
    // texts gives the window's texts in the language in use; the window asks again after every
    // language switch (ui::ReapplyLanguage).
    PlaceholderWindow(std::function<PlaceholderTexts()> texts, const QStringList& images,
                      QWidget* parent = nullptr);

  private:
    void ShowTexts();

    std::function<PlaceholderTexts()> texts_;
    QLabel* productName_;
    QLabel* notice_;
    QLabel* imagesHeading_ = nullptr;
};

}  // namespace torvane::app
