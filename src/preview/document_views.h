// The document views behind CreateDocumentView: one class per kind of document.
#pragma once

#include <string>

#include "preview/document_view.h"

namespace torvane::preview {

// Word-processor documents: the first 2048 characters of the text.
class CWord : public IDocumentView {
  public:
    static constexpr qsizetype kMaxChars = 2048;
    explicit CWord(const DocumentViewOptions& options) : options_(options) {}
    ErrorCode Convert(const std::filesystem::path& path, QString* text) override;

  private:
    DocumentViewOptions options_;
};

// Spreadsheets: the first 10 × 10 cells of the first sheet, run together.
class CExcel : public IDocumentView {
  public:
    CExcel(std::string extension, const DocumentViewOptions& options)
        : extension_(std::move(extension)), options_(options) {}
    ErrorCode Convert(const std::filesystem::path& path, QString* text) override;

  private:
    std::string extension_;
    DocumentViewOptions options_;
};

// Presentations: every text frame of the first 20 slides, "\n" after each.
class CPPT : public IDocumentView {
  public:
    static constexpr size_t kMaxSlides = 20;
    explicit CPPT(const DocumentViewOptions& options) : options_(options) {}
    ErrorCode Convert(const std::filesystem::path& path, QString* text) override;

  private:
    DocumentViewOptions options_;
};

// PDFs: the first page as a picture in the data folder.
class CPDF : public IDocumentView {
  public:
    // The longest side of the picture in pixels, about the preview pane's size.
    static constexpr int kMaxPixels = 1000;
    explicit CPDF(const DocumentViewOptions& options) : options_(options) {}
    ErrorCode Convert(const std::filesystem::path& path, QString* text) override;
    bool IsPdf() const override { return true; }

  private:
    DocumentViewOptions options_;
};

// Archives: the listing of their entries, from a line of 19 dashes on.
class CZIP : public IDocumentView {
  public:
    static constexpr size_t kMaxEntries = 2000;
    static constexpr qsizetype kMaxListingChars = 256 * 1024;
    explicit CZIP(const DocumentViewOptions& options) : options_(options) {}
    ErrorCode Convert(const std::filesystem::path& path, QString* text) override;

  private:
    DocumentViewOptions options_;
};

}  // namespace torvane::preview
