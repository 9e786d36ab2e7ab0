// CExcel: xlsx-family and ods from their XML, xls through xls2csv, csv directly, and ics and
// vcf (text without columns) one line per row. The other extensions of its list (odc, vsd, pub,
// mpp, msg) have no reader here and fail.
#include <map>

#include "preview/archive_reader.h"
#include "preview/cell_grid.h"
#include "preview/document_file.h"
#include "preview/document_views.h"
#include "preview/outside_program.h"
#include "preview/sheet_xml_cells.h"

namespace torvane::preview {

namespace {

constexpr size_t kMaxPartBytes = 8 * 1024 * 1024;
constexpr size_t kMaxSharedStrings = 1 << 20;
constexpr size_t kMaxCsvBytes = 4 * 1024 * 1024;

ErrorCode PackageCells(const std::filesystem::path& path, const Deadline& deadline,
                       CellGrid* grid) {
    std::map<std::string, std::string> parts;
    const ArchiveInput input{path, {}};
    ErrorCode read = ReadZipMembers(
        input,
        [](std::string_view name) {
            return name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" ||
                   name == "xl/sharedStrings.xml" || name == "content.xml";
        },
        kMaxPartBytes, deadline, &parts);
    if (read != err::kSuccess)
        return read;
    if (!parts.contains("xl/workbook.xml")) {
        const auto content = parts.find("content.xml");
        if (content == parts.end() || content->second.empty())
            return err::kInvalidParameter;
        ReadOpenDocumentSheetCells(content->second, deadline, grid);
        return err::kSuccess;
    }
    std::string sheet = FirstWorksheetMember(parts["xl/workbook.xml"],
                                             parts["xl/_rels/workbook.xml.rels"], deadline);
    if (sheet.empty())
        sheet = "xl/worksheets/sheet1.xml";
    const std::vector<QString> shared =
        SharedStrings(parts["xl/sharedStrings.xml"], kMaxSharedStrings, deadline);
    std::map<std::string, std::string> sheets;
    read = ReadZipMembers(
        input, [&](std::string_view name) { return name == sheet; }, kMaxPartBytes, deadline,
        &sheets);
    if (read != err::kSuccess)
        return read;
    if (sheets.empty())
        return err::kInvalidParameter;
    ReadWorksheetCells(sheets.begin()->second, shared, deadline, grid);
    return err::kSuccess;
}

ErrorCode LegacyCells(const std::filesystem::path& path, const Deadline& deadline, CellGrid* grid) {
    OutsideProgramResult run;
    const ErrorCode ran =
        RunOutsideProgram({"xls2csv", "-d", "utf-8", path.string()}, deadline, kMaxCsvBytes, &run);
    if (ran != err::kSuccess)
        return ran;
    if (run.output.empty() && run.exitStatus != 0)
        return err::kInvalidParameter;
    ReadCsvCells(run.output, grid);
    return err::kSuccess;
}

// The shown cells of what `read` puts into a grid.
DocumentReader CellsReader(ErrorCode (*read)(const std::filesystem::path&, const Deadline&,
                                             CellGrid*)) {
    return [read](const std::filesystem::path& path, const Deadline& deadline, QString* text) {
        CellGrid grid;
        if (const ErrorCode result = read(path, deadline, &grid))
            return result;
        *text = grid.FirstCellsText();
        return err::kSuccess;
    };
}

ErrorCode CsvCells(const std::filesystem::path& path, const Deadline&, CellGrid* grid) {
    std::string csv;
    if (const ErrorCode read = ReadFileStart(path, kMaxCsvBytes, &csv))
        return read;
    ReadCsvCells(csv, grid);
    return err::kSuccess;
}

ErrorCode TextLineCells(const std::filesystem::path& path, const Deadline&, CellGrid* grid) {
    std::string text;
    if (const ErrorCode read = ReadFileStart(path, kMaxCsvBytes, &text))
        return read;
    ReadLineCells(text, grid);
    return err::kSuccess;
}

}  // namespace

ErrorCode CExcel::Convert(const std::filesystem::path& path, QString* text) {
    DocumentReader plainText;
    if (extension_ == "csv")
        plainText = CellsReader(CsvCells);
    else if (extension_ == "ics" || extension_ == "vcf")
        plainText = CellsReader(TextLineCells);
    return ConvertDocument(
        path, options_.timeLimit,
        {CellsReader(PackageCells), CellsReader(LegacyCells), plainText, plainText}, text);
}

}  // namespace torvane::preview
