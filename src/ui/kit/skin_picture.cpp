#include "ui/kit/skin_picture.h"

#include "ui/kit/image_string.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace torvane::ui {
namespace {

QAccessibleInterface* PictureAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("torvane::ui::SkinPicture") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    }
    return nullptr;
}

}  // namespace

SkinPicture::SkinPicture(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&PictureAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void SkinPicture::SetImage(const QString& image) {
    image_ = image;
    updateGeometry();
    update();
}

QSize SkinPicture::sizeHint() const {
    const auto image = ParseImageString(image_);
    if (!image) {
        return {0, 0};
    }
    if (image->dest) {
        return {image->dest->right() + 1, image->dest->bottom() + 1};
    }
    const QPixmap pixmap = LoadSkinPixmap(image->file, 1.0);
    return image->source ? image->source->size() : pixmap.size();
}

void SkinPicture::paintEvent(QPaintEvent*) {
    if (const auto image = ParseImageString(image_)) {
        QPainter painter(this);
        DrawImage(painter, rect(), *image);
    }
}

}  // namespace torvane::ui
