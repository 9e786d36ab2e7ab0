// The display step of a preview, on the window's thread once the extraction has finished:
// what the pane shows of the holder's data for every kind of file but audio and video.
#pragma once

#include <cstddef>
#include <filesystem>

#include <QString>

class QTextEdit;

namespace torvane::ui {

class CPreviewWnd;

// The first bytes of a file the conversion of which failed, as shown instead.
inline constexpr size_t kFallbackBytes = 8192;

// The buffer's bytes as text; a document's converted text, or its first bytes when the
// conversion failed; a PDF's page picture; a picture of a format Qt reads (MSG0905 when it does
// not decode); the first bytes of any other preview file. The pane is cleared first.
void ShowPreviewResult(const CPreviewWnd& holder, QTextEdit* pane,
                       const std::filesystem::path& dataFolder);

// The first `count` bytes of a file as preview text; empty when it cannot be read.
QString FileStartAsText(const std::filesystem::path& path, size_t count = kFallbackBytes);

}  // namespace torvane::ui
