// The cells a spreadsheet view shows: the text of the first rows and columns of a sheet, and
// the extent of the sheet's used range.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

namespace torvane::preview {

class CellGrid {
  public:
    static constexpr int kShown = 10;

    // Records the text of the cell at (row, column), both counted from 1. Empty text leaves
    // the used range as it is; cells beyond the shown ones only widen the used range.
    void Set(int64_t row, int64_t column, const QString& text);

    // The used range's row and column counts, each at most 10, and the cells (1..rows,
    // 1..columns) run together row by row without separators.
    QString FirstCellsText() const;

  private:
    std::array<std::array<QString, kShown>, kShown> cells_;
    int64_t firstRow_ = 0, lastRow_ = 0, firstColumn_ = 0, lastColumn_ = 0;
    bool used_ = false;
};

// Splits comma-separated text into cells: quoted fields may hold commas, doubled quotes and line
// breaks. A form feed (where xls2csv separates sheets) ends the first sheet. The caller bounds
// `text`; all of it is read, so that the used range is that of the whole (bounded) sheet.
void ReadCsvCells(std::string_view text, CellGrid* grid);
// Each line of a text without columns (a calendar or a contact file) as one cell of column A,
// as a spreadsheet program opens such a file.
void ReadLineCells(std::string_view text, CellGrid* grid);

}  // namespace torvane::preview
