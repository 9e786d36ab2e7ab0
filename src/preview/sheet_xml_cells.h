// The cells of spreadsheets from their XML: the first worksheet of an Office Open XML workbook
// (found through xl/workbook.xml and its relationships, with the shared strings resolved) and
// the first table of an OpenDocument spreadsheet (content.xml). Values come out as the file
// stores them: numbers as written, shared and inline strings as their text.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "preview/cell_grid.h"
#include "preview/deadline.h"

namespace torvane::preview {

// The zip member of the workbook's first sheet ("xl/worksheets/sheet1.xml"), from
// xl/workbook.xml and xl/_rels/workbook.xml.rels; "" when they do not say.
std::string FirstWorksheetMember(std::string_view workbookXml, std::string_view relationshipsXml,
                                 const Deadline& deadline);
// The shared strings (xl/sharedStrings.xml), at most `maxCount` of them.
std::vector<QString> SharedStrings(std::string_view xml, size_t maxCount, const Deadline& deadline);
// The cells of a worksheet part into *grid.
void ReadWorksheetCells(std::string_view xml, const std::vector<QString>& sharedStrings,
                        const Deadline& deadline, CellGrid* grid);
// The cells of the first table of an OpenDocument spreadsheet's content.xml into *grid.
void ReadOpenDocumentSheetCells(std::string_view contentXml, const Deadline& deadline,
                                CellGrid* grid);

}  // namespace torvane::preview
