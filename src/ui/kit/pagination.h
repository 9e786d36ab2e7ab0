#pragma once

#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace torvane::ui {

// Tag "Pagination": "Prev", two leading page buttons, an ellipsis, seven middle buttons, an
// ellipsis, two trailing buttons, "Next". The owner sets the page count and the current page;
// every click on Prev, Next or a page sends pageChanged (the window hears "updatepage").
class Pagination : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxButtons = 11;
    static constexpr int kLeadCount = 2;
    static constexpr int kTrailCount = 2;
    static constexpr int kMiddleCount = 7;

    explicit Pagination(QWidget* parent = nullptr);
    void SetPageCount(int count);
    void SetCurrentPage(int page);
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }
    // The page numbers of the buttons on show, with 0 for a shown ellipsis, in order.
    QList<int> ShownPages() const;
    QPushButton* PrevButton() const { return prev_; }
    QPushButton* NextButton() const { return next_; }
    QAbstractButton* PageButton(int index) const;

  signals:
    void pageChanged(int page);

  private:
    void Refresh();
    void Go(int page);
    void ShowPage(int button, int page);
    int pageCount_ = 0;
    int currentPage_ = 0;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* leadEllipsis_ = nullptr;
    QLabel* trailEllipsis_ = nullptr;
    std::array<QPushButton*, kMaxButtons> pages_{};
    QButtonGroup* group_ = nullptr;
};

}  // namespace torvane::ui
