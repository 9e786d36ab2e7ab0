// The preview extraction of a found file, the same for every engine: the engine supplies the
// reader of the file's data, PreviewOutput decides where the data goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/file_piece_reader.h"
#include "engine/found_file.h"
#include "engine/recovery_engine.h"

namespace torvane {

// Copies `item` through `reader` into its preview file under `scanLogRoot`, or its first bytes
// into `buffer` cut to the capacity *byteCount gives on entry (see PreviewOutput). The callback
// gets the percent copied after each piece while bytes remain, then (100, result) once, unless
// it stopped the copy; its non-zero answer stops the copy and becomes the result (its answer to
// an error's report does not). A failed or stopped extraction deletes its preview file; *path
// gets the file's path on success, "" otherwise; *byteCount the bytes placed in the buffer.
// err::kInvalidParameter, reported, without an item, path or byte count, or for a folder.
ErrorCode ExtractPreview(FilePieceReader& reader, const FoundFile* item,
                         const std::filesystem::path& scanLogRoot, std::string* path,
                         std::span<uint8_t> buffer, size_t* byteCount, PercentCallback callback,
                         void* user);

}  // namespace torvane
