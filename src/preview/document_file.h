// Helpers the document views share: reading the start of a file within a byte bound, and
// telling the container a document is stored in from its first bytes (the extension of a found
// file may lie).
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "preview/deadline.h"

namespace torvane::preview {

enum class DocumentContainer { kZip, kCompoundFile, kRtf, kOther };

// At most `maxBytes` bytes from the start of the file into *bytes.
ErrorCode ReadFileStart(const std::filesystem::path& path, size_t maxBytes, std::string* bytes);
// The container of a document whose file begins with `start` (8 bytes are enough).
DocumentContainer DetectContainer(std::string_view start);
// The container of the file at `path`; kOther when it cannot be read.
DocumentContainer DetectContainer(const std::filesystem::path& path);

// A view's reader of one container: 0 with *text filled, or the failure.
using DocumentReader =
    std::function<ErrorCode(const std::filesystem::path&, const Deadline&, QString*)>;
struct DocumentReaders {
    DocumentReader zip, compoundFile, rtf, other;  // empty: the view cannot read that container
};
// Runs the reader of the file's container under a deadline of `timeLimit`. *text is set only on
// success; 87 when the view has no reader for the container, 1460 when the reader ended past
// the deadline.
ErrorCode ConvertDocument(const std::filesystem::path& path, std::chrono::milliseconds timeLimit,
                          const DocumentReaders& readers, QString* text);

}  // namespace torvane::preview
