#include "ui/kit/markup.h"

#include "ui/kit/image_string.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace torvane::ui {
namespace {

using Kind = MarkupRun::Kind;

bool ToInt(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// One code between braces, without them; false when it is no known code.
bool ParseCode(const QString& code, MarkupRun& run) {
    if (code.isEmpty() || code.front().isSpace() || code.back().isSpace()) {
        return false;
    }
    const QStringList words = code.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return false;
    }
    const QString& head = words[0];
    if (head.startsWith(QLatin1Char('/'))) {
        if (words.size() != 1 || head.size() < 2) {
            return false;
        }
        const QChar what = head[1];
        run.kind = what == QLatin1Char('c') ? Kind::kEndColor : Kind::kEndFont;
        if (what == QLatin1Char('c') || QStringLiteral("fbiu").contains(what)) {
            return head.size() == 2;
        }
        // Any other closing code ends nothing; it is kept as an empty run.
        run.kind = Kind::kText;
        return true;
    }
    if (head == QLatin1String("f") && words.size() == 2) {
        run.kind = Kind::kFont;
        return ToInt(words[1], run.number);
    }
    if (head == QLatin1String("x") && words.size() == 2) {
        run.kind = Kind::kSpace;
        return ToInt(words[1], run.number) && run.number >= 0;
    }
    if (head == QLatin1String("c") && words.size() == 2) {
        run.kind = Kind::kColor;
        run.color = QColor(words[1]);
        return run.color.isValid();
    }
    if (head == QLatin1String("i") && (words.size() == 2 || words.size() == 4)) {
        run.kind = Kind::kImage;
        run.text = words[1];
        run.number = 1;
        if (words.size() == 4) {
            return ToInt(words[2], run.number) && ToInt(words[3], run.index) && run.number > 0 &&
                   run.index >= 0 && run.index < run.number;
        }
        return true;
    }
    if (words.size() == 1) {
        const std::pair<const char*, Kind> flags[] = {{"b", Kind::kBold},
                                                      {"i", Kind::kItalic},
                                                      {"u", Kind::kUnderline},
                                                      {"n", Kind::kNewLine}};
        for (const auto& [name, kind] : flags) {
            if (head == QLatin1String(name)) {
                run.kind = kind;
                return true;
            }
        }
    }
    return false;
}

void AppendText(std::vector<MarkupRun>& runs, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    if (!runs.empty() && runs.back().kind == Kind::kText && !runs.back().text.isEmpty()) {
        runs.back().text += text;
    } else {
        runs.push_back(MarkupRun{Kind::kText, text, 0, 0, {}});
    }
}

}  // namespace

std::vector<MarkupRun> ParseMarkup(const QString& text) {
    std::vector<MarkupRun> runs;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), position);
        if (open < 0) {
            AppendText(runs, text.mid(position));
            break;
        }
        AppendText(runs, text.mid(position, open - position));
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        MarkupRun run;
        if (close < 0 || !ParseCode(text.mid(open + 1, close - open - 1), run)) {
            AppendText(runs, QStringLiteral("{"));
            position = open + 1;
            continue;
        }
        if (!(run.kind == Kind::kText && run.text.isEmpty())) {
            runs.push_back(run);
        }
        position = close + 1;
    }
    return runs;
}

QString MarkupPlainText(const QString& text) {
    QString plain;
    for (const MarkupRun& run : ParseMarkup(text)) {
        if (run.kind == Kind::kText) {
            plain += run.text;
        } else if (run.kind == Kind::kNewLine) {
            plain += QLatin1Char('\n');
        }
    }
    return plain;
}

FontTable DefaultFontTable(const QFont& base) {
    // Index n: sizes grow with every second index, odd indexes are bold.
    FontTable fonts;
    const qreal basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 9.0;
    for (int index = 0; index < 12; ++index) {
        QFont font = base;
        font.setPointSizeF(basePoints + (index / 2));
        font.setBold(index % 2 == 1);
        fonts[index] = font;
    }
    return fonts;
}

QSize PaintMarkup(QPainter* painter, const QRect& area, const QString& text, const QFont& base,
                  const QColor& color, const FontTable& fonts) {
    std::vector<QFont> fontStack{base};
    std::vector<QColor> colorStack{color};
    const qreal ratio = painter != nullptr ? painter->device()->devicePixelRatioF() : 1.0;

    // Each line is measured first so that its pieces share one baseline.
    struct Piece {
        QString text;
        QFont font;
        QColor color;
        QPixmap pixmap;
        QRect part;
        int x = 0;
        int width = 0;
    };
    std::vector<std::vector<Piece>> lines(1);
    int x = 0;
    for (const MarkupRun& run : ParseMarkup(text)) {
        switch (run.kind) {
            case Kind::kText: {
                const QFontMetrics metrics(fontStack.back());
                const int width = metrics.horizontalAdvance(run.text);
                lines.back().push_back(
                    {run.text, fontStack.back(), colorStack.back(), {}, {}, x, width});
                x += width;
                break;
            }
            case Kind::kFont: {
                const auto found = fonts.find(run.number);
                fontStack.push_back(found != fonts.end() ? found->second : fontStack.back());
                break;
            }
            case Kind::kBold:
            case Kind::kItalic:
            case Kind::kUnderline: {
                QFont font = fontStack.back();
                if (run.kind == Kind::kBold) {
                    font.setBold(true);
                } else if (run.kind == Kind::kItalic) {
                    font.setItalic(true);
                } else {
                    font.setUnderline(true);
                }
                fontStack.push_back(font);
                break;
            }
            case Kind::kEndFont:
                if (fontStack.size() > 1) {
                    fontStack.pop_back();
                }
                break;
            case Kind::kColor: colorStack.push_back(run.color); break;
            case Kind::kEndColor:
                if (colorStack.size() > 1) {
                    colorStack.pop_back();
                }
                break;
            case Kind::kSpace: x += run.number; break;
            case Kind::kNewLine:
                lines.emplace_back();
                x = 0;
                break;
            case Kind::kImage: {
                const QPixmap pixmap = LoadSkinPixmap(run.text, ratio);
                if (pixmap.isNull()) {
                    break;
                }
                const QSize logical = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
                const int columnWidth = logical.width() / run.number;
                const QRect part(run.index * columnWidth, 0, columnWidth, logical.height());
                lines.back().push_back({{}, {}, {}, pixmap, part, x, columnWidth});
                x += columnWidth;
                break;
            }
        }
    }

    int y = 0;
    int widest = 0;
    for (const auto& line : lines) {
        int ascent = QFontMetrics(fontStack.front()).ascent();
        int descent = QFontMetrics(fontStack.front()).descent();
        for (const Piece& piece : line) {
            if (piece.pixmap.isNull()) {
                const QFontMetrics metrics(piece.font);
                ascent = std::max(ascent, metrics.ascent());
                descent = std::max(descent, metrics.descent());
            } else {
                ascent = std::max(ascent, piece.part.height());
            }
            widest = std::max(widest, piece.x + piece.width);
        }
        if (painter != nullptr) {
            for (const Piece& piece : line) {
                if (piece.pixmap.isNull()) {
                    painter->setFont(piece.font);
                    painter->setPen(piece.color);
                    painter->drawText(QPoint(area.left() + piece.x, area.top() + y + ascent),
                                      piece.text);
                } else {
                    ImageString image;
                    image.source = piece.part;
                    const QRect target(area.left() + piece.x,
                                       area.top() + y + ascent - piece.part.height(),
                                       piece.part.width(), piece.part.height());
                    DrawImage(*painter, target, image, piece.pixmap);
                }
            }
        }
        y += ascent + descent;
    }
    return {widest, y};
}

}  // namespace torvane::ui
