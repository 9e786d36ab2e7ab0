// The header of the file list: skin pictures behind its items (the sorted one shows its
// direction) and the check box "ChkAllListSel" over the first item.
#pragma once

#include <QHeaderView>

class QCheckBox;

namespace torvane::ui {

class FileListHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit FileListHeader(QWidget* parent = nullptr);
    QCheckBox* AllBox() const { return allBox_; }
    // The item drawn with the direction picture; -1 for none. direction 1 ascending.
    void SetSortPicture(int section, int direction);
    int SortPictureSection() const { return sortSection_; }
    // The image string behind an item as it is drawn now.
    QString SectionImage(int section) const;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PlaceAllBox();
    QCheckBox* allBox_ = nullptr;
    int sortSection_ = -1;
    int sortDirection_ = 0;
};

}  // namespace torvane::ui
