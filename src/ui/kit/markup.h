#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

class QPainter;

namespace torvane::ui {

// The inline markup of list rows and texts: {f n} font n, {b} {i} {u} bold, italic, underline,
// {c #rrggbb} colour, {x n} n pixels of space, {n} a new line, {i file n m} part m of a picture
// cut into n equal columns; {/f} {/b} {/i} {/u} end a font, {/c} a colour; other closing codes
// are ignored. A brace that starts no known code is text.
struct MarkupRun {
    enum class Kind {
        kText,
        kFont,
        kBold,
        kItalic,
        kUnderline,
        kEndFont,
        kColor,
        kEndColor,
        kSpace,
        kNewLine,
        kImage
    };
    Kind kind = Kind::kText;
    QString text;    // kText: the text; kImage: the picture file
    int number = 0;  // kFont: the font index; kSpace: pixels; kImage: number of columns
    int index = 0;   // kImage: the column drawn
    QColor color;    // kColor
    bool operator==(const MarkupRun&) const = default;
};

std::vector<MarkupRun> ParseMarkup(const QString& text);

// The text a reader hears: the markup's text runs, a new line for {n}.
QString MarkupPlainText(const QString& text);

// Fonts by index for {f n}; an index missing from the table keeps the current font.
using FontTable = std::map<int, QFont>;
FontTable DefaultFontTable(const QFont& base);

// Lays the markup out from the top-left of the rectangle and paints it; returns the size used.
// With paint false only measures.
QSize PaintMarkup(QPainter* painter, const QRect& area, const QString& text, const QFont& base,
                  const QColor& color, const FontTable& fonts);

}  // namespace torvane::ui
