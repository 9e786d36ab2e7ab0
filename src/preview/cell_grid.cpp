#include "preview/cell_grid.h"

#include <algorithm>

namespace torvane::preview {

void CellGrid::Set(int64_t row, int64_t column, const QString& text) {
    if (row < 1 || column < 1 || text.isEmpty())
        return;
    if (row <= kShown && column <= kShown)
        cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = text;
    if (!used_) {
        firstRow_ = lastRow_ = row;
        firstColumn_ = lastColumn_ = column;
        used_ = true;
        return;
    }
    firstRow_ = std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    firstColumn_ = std::min(firstColumn_, column);
    lastColumn_ = std::max(lastColumn_, column);
}

QString CellGrid::FirstCellsText() const {
    if (!used_)
        return {};
    const int64_t rows = std::min<int64_t>(kShown, lastRow_ - firstRow_ + 1);
    const int64_t columns = std::min<int64_t>(kShown, lastColumn_ - firstColumn_ + 1);
    QString text;
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column)
            text.append(cells_[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    }
    return text;
}

void ReadCsvCells(std::string_view text, CellGrid* grid) {
    int64_t row = 1, column = 1;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    auto endField = [&] {
        grid->Set(row, column,
                  QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
        field.clear();
        fieldStarted = false;
        ++column;
    };
    // One pass over the bounded text.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\f') {
            endField();
            ++row;
            column = 1;
            if (c == '\f')
                return;
        } else if (c != '\r') {
            field.push_back(c);
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.empty())
        endField();
}

void ReadLineCells(std::string_view text, CellGrid* grid) {
    int64_t row = 1;
    // One line per pass; the caller bounds `text`.
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        grid->Set(row++, 1, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

}  // namespace torvane::preview
