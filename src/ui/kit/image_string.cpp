#include "ui/kit/image_string.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>

#include <array>

namespace torvane::ui {
namespace {

// "l,t,r,b" into four integers; nullopt unless there are exactly four numbers.
std::optional<std::array<int, 4>> ParseFour(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> values{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[static_cast<size_t>(i)] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return values;
}

std::optional<QRect> ParseRect(const QString& text) {
    const auto v = ParseFour(text);
    if (!v || (*v)[2] < (*v)[0] || (*v)[3] < (*v)[1]) {
        return std::nullopt;
    }
    return QRect(QPoint((*v)[0], (*v)[1]), QSize((*v)[2] - (*v)[0], (*v)[3] - (*v)[1]));
}

}  // namespace

std::optional<ImageString> ParseImageString(const QString& text) {
    ImageString image;
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1Char('='))) {
        if (trimmed.isEmpty()) {
            return std::nullopt;
        }
        image.file = trimmed;
        return image;
    }
    static const QRegularExpression attribute(QStringLiteral(R"((\w+)\s*=\s*'([^']*)')"));
    for (auto it = attribute.globalMatch(trimmed); it.hasNext();) {
        const auto match = it.next();
        const QString key = match.captured(1).toLower();
        const QString value = match.captured(2);
        if (key == QLatin1String("file")) {
            image.file = value;
        } else if (key == QLatin1String("source") || key == QLatin1String("dest")) {
            const auto rect = ParseRect(value);
            if (!rect) {
                return std::nullopt;
            }
            (key == QLatin1String("source") ? image.source : image.dest) = rect;
        } else if (key == QLatin1String("corner")) {
            const auto v = ParseFour(value);
            if (!v || (*v)[0] < 0 || (*v)[1] < 0 || (*v)[2] < 0 || (*v)[3] < 0) {
                return std::nullopt;
            }
            image.corner = QMargins((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
        } else if (key == QLatin1String("fade")) {
            bool ok = false;
            const int fade = value.toInt(&ok);
            if (!ok || fade < 0 || fade > 255) {
                return std::nullopt;
            }
            image.fade = fade;
        }
    }
    if (image.file.isEmpty()) {
        return std::nullopt;
    }
    return image;
}

QPixmap LoadSkinPixmap(const QString& file, qreal devicePixelRatio) {
    const QString base = QStringLiteral(":/skin/pictures/") + file;
    if (devicePixelRatio > 1.0) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        const QString doubled = dot < 0 ? base + QStringLiteral("@2x")
                                        : base.left(dot) + QStringLiteral("@2x") + base.mid(dot);
        if (QFile::exists(doubled)) {
            QPixmap pixmap(doubled);
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(base);
}

void DrawImage(QPainter& painter, const QRect& control, const ImageString& image) {
    DrawImage(painter, control, image,
              LoadSkinPixmap(image.file, painter.device()->devicePixelRatioF()));
}

void DrawImage(QPainter& painter, const QRect& control, const ImageString& image,
               const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        return;
    }
    const qreal ratio = pixmap.devicePixelRatio();
    const QSize logical = (QSizeF(pixmap.size()) / ratio).toSize();
    const QRect source =
        image.source.value_or(QRect(QPoint(0, 0), logical)) & QRect(QPoint(0, 0), logical);
    const QRect target = image.dest ? image.dest->translated(control.topLeft()) & control : control;
    if (source.isEmpty() || target.isEmpty()) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * image.fade / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto draw = [&](const QRect& to, const QRect& from) {
        if (!to.isEmpty() && !from.isEmpty()) {
            const QRectF physical(from.x() * ratio, from.y() * ratio, from.width() * ratio,
                                  from.height() * ratio);
            painter.drawPixmap(QRectF(to), pixmap, physical);
        }
    };
    const QMargins c = image.corner;
    if (c.isNull()) {
        draw(target, source);
        painter.restore();
        return;
    }
    // Nine slices: corners keep their size, edges stretch along one axis, the middle along both.
    const int sx[4] = {source.left(), source.left() + c.left(), source.right() + 1 - c.right(),
                       source.right() + 1};
    const int sy[4] = {source.top(), source.top() + c.top(), source.bottom() + 1 - c.bottom(),
                       source.bottom() + 1};
    const int tx[4] = {target.left(), target.left() + c.left(), target.right() + 1 - c.right(),
                       target.right() + 1};
    const int ty[4] = {target.top(), target.top() + c.top(), target.bottom() + 1 - c.bottom(),
                       target.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            draw(QRect(QPoint(tx[column], ty[row]), QPoint(tx[column + 1] - 1, ty[row + 1] - 1)),
                 QRect(QPoint(sx[column], sy[row]), QPoint(sx[column + 1] - 1, sy[row + 1] - 1)));
        }
    }
    painter.restore();
}

}  // namespace torvane::ui
