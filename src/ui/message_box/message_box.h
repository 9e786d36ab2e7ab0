#pragma once

#include "ui/kit/popup_window.h"
#include "ui/message_box/message_box_layouts.h"

#include <QString>

namespace torvane::ui {

enum class MessageBoxKind {
    kError = 0,
    kConfirm = 1,
    kInformation = 2,
    kWarning = 3,
    kQuestion = 4
};

// The layout of a kind; kinds outside 0..4 are shown as Error.
const MessageBoxLayout& MessageBoxLayoutFor(int kind);

// A modal message box: title from "Messages" by the kind's title key, the given text, the
// "MessageBox" section applied when it opens (then "MessageBoxQuestion" in a question); title and
// sections follow a language switch (ReapplyLanguage). OK
// answers 1; Cancel, No and the close button answer 2. Escape answers as the box's refusal: 2
// where there is a second button, 1 (its only answer) where OK stands alone. Enter answers
// nothing.
class CMessageBox : public CPopUpWnd {
    Q_OBJECT
  public:
    explicit CMessageBox(int kind);
    bool Prepare(QWidget* owner, const QString& text, int width, int height);
    void OnWindowInit() override;

  protected:
    std::optional<int> EscapeResult() const override;

  private:
    // The title from "Messages", in the language in use.
    void ShowTitle();
    const MessageBoxLayout& layout_;
};

// Shows a message box of that kind owned by owner (may be none) and returns 1 or 2. Called
// from another thread, it shows the box on the user-interface thread and waits for the answer.
int ShowMessage(int kind, QWidget* owner, const QString& text, int width = 400, int height = 160);

}  // namespace torvane::ui
