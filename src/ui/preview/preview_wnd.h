// The result of one preview extraction, carried from the pop-up's worker to the window.
//
// The holder owns the 20 MiB buffer a file's first bytes go to (zero-filled when it is made), or
// names the hidden preview file the engine wrote; it deletes that file when it goes, unless the
// file is a media file a player may still be reading (the next preview deletes that one).
#pragma once

#include "engine/found_file.h"
#include "platform/error.h"
#include "preview/document_view.h"
#include "preview/preview_kind.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvane::ui {

class CPreviewWnd {
  public:
    static constexpr size_t kBufferCapacity = 0x1400000;

    CPreviewWnd();
    ~CPreviewWnd();
    CPreviewWnd(const CPreviewWnd&) = delete;
    CPreviewWnd& operator=(const CPreviewWnd&) = delete;

    std::vector<uint8_t> buffer;
    // The bytes placed in the buffer.
    size_t byteCount = 0;
    // The preview file the engine wrote; empty when the data went to the buffer.
    std::string tempPath;
    FoundFile record;
    preview::PreviewKind kind;
    // The document's view, made on the worker; none for other files.
    std::unique_ptr<preview::IDocumentView> view;
    // What the view's conversion gave, on the worker too (none while it did not run).
    std::optional<ErrorCode> conversion;
    QString convertedText;
};

}  // namespace torvane::ui
