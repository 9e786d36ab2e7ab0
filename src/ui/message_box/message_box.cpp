#include "ui/message_box/message_box.h"

#include "ui/kit/control_text.h"
#include "ui/kit/language_switch.h"
#include "ui/text/language_table.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

namespace torvane::ui {

const MessageBoxLayout& MessageBoxLayoutFor(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kMessageBoxLayouts.size())) {
        return kMessageBoxLayouts[static_cast<size_t>(MessageBoxKind::kError)];
    }
    return kMessageBoxLayouts[static_cast<size_t>(kind)];
}

CMessageBox::CMessageBox(int kind)
    : CPopUpWnd(QString::fromLatin1(MessageBoxLayoutFor(kind).layout)),
      layout_(MessageBoxLayoutFor(kind)) {
    // The sections follow a language switch by themselves; the title is set here.
    connect(&LanguageNotifier::Instance(), &LanguageNotifier::LanguageChanged, this,
            &CMessageBox::ShowTitle);
}

bool CMessageBox::Prepare(QWidget* owner, const QString& text, int width, int height) {
    if (!ShowPopup(owner, width, height)) {
        return false;
    }
    ShowTitle();
    SetControlText(FindControl(kMessageLabel), text);
    FitContents();
    if (QWidget* ok = FindControl(kOkButton)) {
        ok->setFocus();
    }
    return true;
}

void CMessageBox::ShowTitle() {
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    const QString title = QString::fromStdString(LanguageTable::LookUp(messages, layout_.titleKey));
    SetControlText(FindControl(kTitleLabel), title);
    // The window is named like its caption for screen readers and the task list.
    setWindowTitle(title);
}

void CMessageBox::OnWindowInit() {
    ApplyLanguage("MessageBox");
    if (layout_.ownSection != nullptr) {
        ApplyLanguage(layout_.ownSection);
    }
}

std::optional<int> CMessageBox::EscapeResult() const {
    return layout_.twoButtons ? kResultCancel : kResultOk;
}

int ShowMessage(int kind, QWidget* owner, const QString& text, int width, int height) {
    // Worker threads ask too (a resumable scan); windows live on the user-interface thread.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        int answer = CPopUpWnd::kResultCancel;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] { answer = ShowMessage(kind, owner, text, width, height); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    CMessageBox box(kind);
    if (!box.Prepare(owner, text, width, height)) {
        return CPopUpWnd::kResultCancel;
    }
    return box.RunModal();
}

}  // namespace torvane::ui
