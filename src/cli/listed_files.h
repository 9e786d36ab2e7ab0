// The files of a listing written by `list --json`, read back for `recover --from-list`.
#pragma once

#include <string>
#include <vector>

#include "workflow/file_selection.h"

namespace torvane::cli {

// Reads the JSON Lines of `path`: one object per line with at least "name", "path", "size" and
// "entrySector", as list --json writes them; other keys are ignored, and so are empty lines.
// False with `error` naming the file and line for a line that is not such an object, or for a
// file that cannot be read.
bool ReadListedFiles(const std::string& path, std::vector<workflow::ListedFile>* out,
                     std::string* error);

// One line of that file; false with `error` saying what is wrong with it.
bool ParseListedLine(std::string_view line, workflow::ListedFile* out, std::string* error);

}  // namespace torvane::cli
