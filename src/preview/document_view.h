// Document views: what the preview shows of office documents, PDFs and archives.
//
// A view is chosen by the file's extension and turns the preview's temporary copy of the file
// into text for the pane (word-processor text, spreadsheet cells, slide text, an archive's
// listing) or, for a PDF, into a picture of its first page. Found files are hostile input: every
// view works under a time limit and within bounded memory, and fails with a code instead.
#pragma once

#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/error.h"

namespace torvane::preview {

struct DocumentViewOptions {
    std::filesystem::path dataFolder;  // the scan-log root: where a PDF's page picture goes
    std::chrono::milliseconds timeLimit{6100};  // every conversion, outside program or not
};

class IDocumentView {
  public:
    virtual ~IDocumentView() = default;
    // Converts the file at `path` (the preview's temporary copy). 0 on success with *text
    // filled; a PDF view fills no text: it writes the first page as a picture to
    // PdfPagePicture(dataFolder). Any failure (unreadable, damaged, too big, over the
    // time limit): non-zero (87 where nothing else fits), *text untouched.
    virtual ErrorCode Convert(const std::filesystem::path& path, QString* text) = 0;
    virtual bool IsPdf() const { return false; }
};

// The view for an extension (lower case, no dot), chosen by the substring lists in order
// (Word, PowerPoint, Excel, PDF, archive); null when none. Thread-safe: called on the
// preview worker.
std::unique_ptr<IDocumentView> CreateDocumentView(std::string_view extension,
                                                  const DocumentViewOptions& options);

// dataFolder / kPreviewPictureFile (engine/preview_output.h), the picture the pane shows.
std::filesystem::path PdfPagePicture(const std::filesystem::path& dataFolder);

}  // namespace torvane::preview
