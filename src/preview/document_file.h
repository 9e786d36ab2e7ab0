// Helpers the document views share: reading the start of a file within a byte bound, and
// telling the container a document is stored in from its first bytes (the extension of a found
// file may lie).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace torvane::preview {

enum class DocumentContainer { kZip, kCompoundFile, kRtf, kOther };

// At most `maxBytes` bytes from the start of the file into *bytes.
ErrorCode ReadFileStart(const std::filesystem::path& path, size_t maxBytes, std::string* bytes);
// The container of a document whose file begins with `start` (8 bytes are enough).
DocumentContainer DetectContainer(std::string_view start);
// The container of the file at `path`; kOther when it cannot be read.
DocumentContainer DetectContainer(const std::filesystem::path& path);

}  // namespace torvane::preview
