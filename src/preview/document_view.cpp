#include "preview/document_view.h"

#include <array>

#include "engine/preview_output.h"
#include "preview/document_views.h"

namespace torvane::preview {

namespace {

enum class ViewKind { kWord, kPowerPoint, kExcel, kPdf, kArchive };

struct ExtensionList {
    std::string_view extensions;
    ViewKind kind;
};

// Searched in this order; the first list holding the extension as a substring decides, so a
// short extension such as "do" still finds the Word list.
constexpr std::array<ExtensionList, 5> kLists = {{
    {"*.doc|*.dot|*.docx|*.dotx|*.docm|*.dotm|*.rtf|*.odt", ViewKind::kWord},
    {"*.ppt|*.pptx|*.pptm|*.pps|*.ppsx|*.ppsm|*.odp", ViewKind::kPowerPoint},
    {"*.xls|*.xlsx|*.xlsm|*.csv|*.odc|*.vsd|*.vsdm|*.vsdx|*.pub|*.mpp|*.ics|*.vcf|*.msg",
     ViewKind::kExcel},
    {"*.pdf", ViewKind::kPdf},
    {"*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso",
     ViewKind::kArchive},
}};

}  // namespace

std::unique_ptr<IDocumentView> CreateDocumentView(std::string_view extension,
                                                  const DocumentViewOptions& options) {
    if (extension.empty())
        return nullptr;
    for (const ExtensionList& list : kLists) {
        if (list.extensions.find(extension) == std::string_view::npos)
            continue;
        switch (list.kind) {
            case ViewKind::kWord: return std::make_unique<CWord>(options);
            case ViewKind::kPowerPoint: return std::make_unique<CPPT>(options);
            case ViewKind::kExcel: return std::make_unique<CExcel>(std::string(extension), options);
            case ViewKind::kPdf: return std::make_unique<CPDF>(options);
            case ViewKind::kArchive: return std::make_unique<CZIP>(options);
        }
    }
    return nullptr;
}

std::filesystem::path PdfPagePicture(const std::filesystem::path& dataFolder) {
    return dataFolder / kPreviewPictureFile;
}

}  // namespace torvane::preview
