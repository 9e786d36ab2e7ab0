#pragma once

#include "ui/kit/skin_window.h"

#include <QDialog>

#include <optional>
#include <string>

namespace torvane::ui {

// The modal pop-up base: a frameless dialog built from a layout. "closebtn" and "cancelbtn"
// end it with 2, "okbtn" with 1; Escape ends it with EscapeResult() (2 unless a kind says
// otherwise, nothing when that is empty); Enter does nothing.
class CPopUpWnd : public QDialog, public SkinWindow {
    Q_OBJECT
  public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit CPopUpWnd(QString layoutName);

    // Builds the window with owner (may be none), at width × height, centred on the owner.
    // False when the layout cannot be read.
    bool ShowPopup(QWidget* owner, int width, int height);
    // Runs the window modally; its result is the value it was ended with.
    int RunModal();
    void Release();

    virtual void OnWindowInit() {}
    // Gives the controls the texts of that section of the language in use.
    void ApplyLanguage(const std::string& sectionName);

    void Notify(const Notification& message) override;
    void reject() override;

  protected:
    virtual std::optional<int> EscapeResult() const { return kResultCancel; }
    void keyPressEvent(QKeyEvent* event) override;
    // Grows the window to the height its contents need at its width, then centres it again.
    void FitContents();

  private:
    void CentreOnOwner();
    QString pendingLayout_;
};

}  // namespace torvane::ui
