// The bytes of a found file as the preview pane shows them when there is no better view.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace torvane::preview {

// Each byte as the character of the same code (0 to 255), a zero byte as "."; a line break
// ("\r\n") after every 1024 bytes and at the end unless one just came. At most 2 × count + 3
// characters.
QString BytesToPreviewText(std::span<const uint8_t> bytes);

}  // namespace torvane::preview
