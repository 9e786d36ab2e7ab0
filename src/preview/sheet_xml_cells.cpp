#include "preview/sheet_xml_cells.h"

#include <algorithm>

#include "preview/bounded_xml.h"

namespace torvane::preview {

namespace {

constexpr QStringView kSheetMain = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr QStringView kOfficeRelationships =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr QStringView kOdfTable = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr QStringView kOdfText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// A repeat count far past any shown cell only widens the used range; bounded so that sums stay
// small.
constexpr int64_t kMaxRepeat = 1 << 24;

// "C10" → row 10, column 3; false when it is no cell reference.
bool ParseCellReference(QStringView reference, int64_t* row, int64_t* column) {
    int64_t letters = 0, digits = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter() && i < 4; ++i)
        letters = letters * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
    const qsizetype firstDigit = i;
    for (; i < reference.size() && reference[i].isDigit() && i - firstDigit < 8; ++i)
        digits = digits * 10 + (reference[i].unicode() - u'0');
    if (letters == 0 || digits == 0 || i == firstDigit || i != reference.size())
        return false;
    *row = digits;
    *column = letters;
    return true;
}

// The text of a string item (<si> or <is>): its <t> elements, phonetic runs left out.
QString StringItemText(BoundedXml& xml, QStringView itemName) {
    QXmlStreamReader& reader = xml.reader();
    QString text;
    bool inText = false;
    int phonetic = 0;
    while (xml.Next() && !xml.IsEnd(itemName)) {
        if (xml.IsStart(u"rPh"))
            ++phonetic;
        else if (xml.IsEnd(u"rPh") && phonetic > 0)
            --phonetic;
        else if (xml.IsStart(u"t"))
            inText = phonetic == 0;
        else if (xml.IsEnd(u"t"))
            inText = false;
        else if (reader.isCharacters() && inText)
            text.append(reader.text());
        if (text.size() > 4096)
            break;
    }
    return text;
}

// A cell repeated over rows and columns: the shown cells get its text, its corners set the range.
void FillBlock(CellGrid* grid, int64_t firstRow, int64_t rows, int64_t firstColumn, int64_t columns,
               const QString& text) {
    if (text.isEmpty())
        return;
    const int64_t lastRow = firstRow + rows - 1, lastColumn = firstColumn + columns - 1;
    grid->Set(firstRow, firstColumn, text);
    grid->Set(lastRow, lastColumn, text);
    for (int64_t r = firstRow; r <= std::min<int64_t>(lastRow, CellGrid::kShown); ++r) {
        for (int64_t c = firstColumn; c <= std::min<int64_t>(lastColumn, CellGrid::kShown); ++c)
            grid->Set(r, c, text);
    }
}

}  // namespace

std::string FirstWorksheetMember(std::string_view workbookXml, std::string_view relationshipsXml,
                                 const Deadline& deadline) {
    QString firstId;
    {
        BoundedXml xml(workbookXml, deadline);
        while (firstId.isEmpty() && xml.Next()) {
            if (xml.IsStart(u"sheet") && xml.IsIn(kSheetMain))
                firstId = xml.reader()
                              .attributes()
                              .value(kOfficeRelationships.toString(), QStringLiteral("id"))
                              .toString();
        }
    }
    if (firstId.isEmpty())
        return {};
    BoundedXml xml(relationshipsXml, deadline);
    while (xml.Next()) {
        if (!xml.IsStart(u"Relationship"))
            continue;
        const auto attributes = xml.reader().attributes();
        if (attributes.value(QLatin1String("Id")) != firstId)
            continue;
        QString target = attributes.value(QLatin1String("Target")).toString();
        // Targets are relative to xl/, or absolute within the package.
        if (target.startsWith(u'/'))
            return target.mid(1).toStdString();
        return "xl/" + target.toStdString();
    }
    return {};
}

std::vector<QString> SharedStrings(std::string_view xml, size_t maxCount,
                                   const Deadline& deadline) {
    BoundedXml parts(xml, deadline);
    std::vector<QString> strings;
    while (strings.size() < maxCount && parts.Next()) {
        if (parts.IsStart(u"si"))
            strings.push_back(StringItemText(parts, u"si"));
    }
    return strings;
}

void ReadWorksheetCells(std::string_view xml, const std::vector<QString>& sharedStrings,
                        const Deadline& deadline, CellGrid* grid) {
    BoundedXml sheet(xml, deadline);
    QXmlStreamReader& reader = sheet.reader();
    int64_t row = 0, column = 0;
    QString type;
    QString value;
    bool inValue = false;
    while (sheet.Next()) {
        if (sheet.IsStart(u"row")) {
            const auto number = reader.attributes().value(QLatin1String("r"));
            row = number.isEmpty() ? row + 1 : number.toLongLong();
            column = 0;
        } else if (sheet.IsStart(u"c")) {
            int64_t cellRow = 0, cellColumn = 0;
            if (ParseCellReference(reader.attributes().value(QLatin1String("r")), &cellRow,
                                   &cellColumn)) {
                row = cellRow;
                column = cellColumn;
            } else {
                ++column;
            }
            type = reader.attributes().value(QLatin1String("t")).toString();
            value.clear();
        } else if (sheet.IsStart(u"is")) {
            value = StringItemText(sheet, u"is");
        } else if (sheet.IsStart(u"v")) {
            inValue = true;
        } else if (sheet.IsEnd(u"v")) {
            inValue = false;
        } else if (reader.isCharacters() && inValue && value.size() < 4096) {
            value.append(reader.text());
        } else if (sheet.IsEnd(u"c")) {
            QString shown = value;
            if (type == u"s") {
                bool ok = false;
                const qsizetype index = value.toLongLong(&ok);
                shown = ok && index >= 0 && static_cast<size_t>(index) < sharedStrings.size()
                            ? sharedStrings[static_cast<size_t>(index)]
                            : QString();
            } else if (type == u"b") {
                shown = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            }
            grid->Set(row, column, shown);
        }
    }
}

void ReadOpenDocumentSheetCells(std::string_view contentXml, const Deadline& deadline,
                                CellGrid* grid) {
    BoundedXml content(contentXml, deadline);
    QXmlStreamReader& reader = content.reader();
    bool inTable = false;
    int64_t row = 0, column = 0;
    int64_t rowRepeat = 1, cellRepeat = 1;
    int paragraphDepth = 0;
    QString cellText;
    auto repeatOf = [&](QStringView name) {
        const int64_t count =
            reader.attributes().value(kOdfTable.toString(), name.toString()).toLongLong();
        return std::clamp<int64_t>(count, 1, kMaxRepeat);
    };
    while (content.Next()) {
        const bool inTableNamespace = content.IsIn(kOdfTable);
        if (reader.isStartElement() && inTableNamespace) {
            const auto name = reader.name();
            if (name == u"table") {
                inTable = true;
            } else if (inTable && name == u"table-row") {
                rowRepeat = repeatOf(u"number-rows-repeated");
                ++row;
                column = 0;
            } else if (inTable && (name == u"table-cell" || name == u"covered-table-cell")) {
                cellRepeat = repeatOf(u"number-columns-repeated");
                cellText.clear();
            }
        } else if (reader.isEndElement() && inTableNamespace) {
            const auto name = reader.name();
            if (name == u"table" && inTable)
                return;  // the first table only
            if (inTable && (name == u"table-cell" || name == u"covered-table-cell")) {
                FillBlock(grid, row, rowRepeat, column + 1, cellRepeat, cellText);
                column += cellRepeat;
            } else if (inTable && name == u"table-row") {
                row += rowRepeat - 1;
            }
        } else if (content.IsIn(kOdfText) && content.IsStart(u"p")) {
            if (paragraphDepth++ == 0 && !cellText.isEmpty())
                cellText.append(u'\n');
        } else if (content.IsIn(kOdfText) && content.IsEnd(u"p")) {
            paragraphDepth = std::max(0, paragraphDepth - 1);
        } else if (reader.isCharacters() && paragraphDepth > 0 && cellText.size() < 4096) {
            cellText.append(reader.text());
        }
    }
}

}  // namespace torvane::preview
