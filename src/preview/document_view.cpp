// No document views yet: every document is shown as its first bytes.
#include "preview/document_view.h"

#include "engine/preview_output.h"

namespace torvane::preview {

std::unique_ptr<IDocumentView> CreateDocumentView(std::string_view /*extension*/,
                                                  const DocumentViewOptions& /*options*/) {
    return nullptr;
}

std::filesystem::path PdfPagePicture(const std::filesystem::path& dataFolder) {
    return dataFolder / kPreviewPictureFile;
}

}  // namespace torvane::preview
