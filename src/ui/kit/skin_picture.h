#pragma once

#include <QWidget>

namespace torvane::ui {

// Tag "Picture": a control that shows a skin image string (property "image"), for example
// file='MessageBox/error.png' dest='0,0,48,48'. Screen readers see it as a graphic named by its
// accessible name.
class SkinPicture : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString image READ Image WRITE SetImage)
  public:
    explicit SkinPicture(QWidget* parent = nullptr);
    QString Image() const { return image_; }
    void SetImage(const QString& image);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString image_;
};

}  // namespace torvane::ui
