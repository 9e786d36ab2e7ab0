#include "app/shell_messages.h"

#include <QMessageBox>
#include <QString>

#include "app/test_hooks.h"
#include "ui/message_box/message_box.h"

namespace torvane::app {

namespace {

// A plain box of the system's style, independent of the skin.
void ShowSystemInformation(const char* text) {
    CloseNextMessageBox(text);
    QMessageBox box(QMessageBox::Information, "Information", QString::fromUtf8(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowAlreadyRunning() {
    const char* text = "Quillon Torvane is running.";
    CloseNextMessageBox(text);
    ui::ShowMessage(static_cast<int>(ui::MessageBoxKind::kInformation), nullptr,
                    QString::fromUtf8(text), 400, 160);
}

void ShowPictureReadersMissing() {
    // The text is the product's own wording of this failure.
    ShowSystemInformation(
        "COM component registration failed, the application can not complete initialization!");
}

}  // namespace torvane::app
