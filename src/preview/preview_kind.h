// How a found file is previewed, decided from its name's extension alone.
#pragma once

#include <string>
#include <string_view>

namespace torvane::preview {

struct PreviewKind {
    // The text after the name's last ".", in lower case; empty when the name has no ".".
    std::string extension;
    bool media = false;     // audio or video: played by the outside player
    bool audio = false;     // audio: played without a window
    bool document = false;  // written out under its own name and turned into text by a view
    bool pdf = false;       // a document shown as the picture of its first page
};

PreviewKind PreviewKindOf(std::string_view name);

}  // namespace torvane::preview
