#pragma once

#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace torvane::ui {

// A picture reference of the skin: "x.png" alone, or attributes such as
// file='x.png' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b' fade='128'.
// Rectangles are given as left, top, right, bottom; dest is relative to the control.
struct ImageString {
    QString file;
    std::optional<QRect> source;  // the part of the picture to draw; whole picture when absent
    std::optional<QRect> dest;    // where in the control; the whole control when absent
    QMargins corner;              // nine-slice border kept unscaled
    int fade = 255;               // opacity 0..255
};

// Parses an image string; nullopt when it names no file or a rectangle is malformed.
std::optional<ImageString> ParseImageString(const QString& text);

// The skin picture of that name (":/skin/pictures/<file>"), its "@2x" variant when the device
// pixel ratio asks for it and one exists. A null pixmap when the picture is missing.
QPixmap LoadSkinPixmap(const QString& file, qreal devicePixelRatio);

// Draws the picture into the control rectangle where its source, dest, corner and fade say.
void DrawImage(QPainter& painter, const QRect& control, const ImageString& image);
void DrawImage(QPainter& painter, const QRect& control, const ImageString& image,
               const QPixmap& pixmap);

}  // namespace torvane::ui
