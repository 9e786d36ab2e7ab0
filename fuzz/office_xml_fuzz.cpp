// Any bytes as an office package in memory (its members read through libarchive with a cap)
// and as each XML part the document views read: the readers end and keep to their caps.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "preview/archive_reader.h"
#include "preview/cell_grid.h"
#include "preview/document_xml_text.h"
#include "preview/sheet_xml_cells.h"
#include "preview/slide_xml_text.h"

namespace {

using namespace torvane::preview;

void ReadAsEveryPart(std::string_view xml) {
    const Deadline never = Deadline::Never();
    if (WordprocessingText(xml, 2048, never).size() > 2048 ||
        OpenDocumentText(xml, 2048, never).size() > 2048)
        std::abort();
    CellGrid grid;
    ReadWorksheetCells(xml, SharedStrings(xml, 1024, never), never, &grid);
    ReadOpenDocumentSheetCells(xml, never, &grid);
    grid.FirstCellsText();
    (void)FirstWorksheetMember(xml, xml, never);
    PresentationSlideFrames(xml, never);
    if (OpenDocumentSlideFrames(xml, 20, never).size() > 20)
        std::abort();
    ReadCsvCells(xml, &grid);
    ReadLineCells(xml, &grid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAsEveryPart(bytes);
    std::map<std::string, std::string> members;
    constexpr size_t kCap = 1 << 20;
    if (ReadZipMembers(
            ArchiveInput{{}, {data, size}}, [](std::string_view) { return true; }, kCap,
            Deadline::Never(), &members) != torvane::err::kSuccess)
        return 0;
    for (const auto& [name, member] : members) {
        if (member.size() > kCap)
            std::abort();
        ReadAsEveryPart(member);
    }
    return 0;
}
