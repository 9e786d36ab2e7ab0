#include "app/shell_messages.h"

#include <QMessageBox>
#include <QString>

#include "app/test_hooks.h"

namespace torvane::app {

namespace {

void ShowInformation(const char* text) {
    CloseNextMessageBox(text);
    QMessageBox box(QMessageBox::Information, "Information", QString::fromUtf8(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowAlreadyRunning() {
    ShowInformation("Quillon Torvane is running.");
}

void ShowPictureReadersMissing() {
    // The text is the product's own wording of this failure.
    ShowInformation(
        "COM component registration failed, the application can not complete initialization!");
}

}  // namespace torvane::app
