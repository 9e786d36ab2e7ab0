// The text of an RTF document, read by a small reader of our own.
//
// It follows groups, control words and symbols, \'hh escapes (code page 1252) and \uN
// characters with their \ucN fallbacks, and skips the destinations that hold no body text (font
// and colour tables, style sheets, document information, pictures, objects, headers and
// footers, and every \* destination). Group nesting deeper than it tracks is followed by count
// only, so deep nesting costs no memory. Reading stops after `maxChars` characters.
#pragma once

#include <QString>

#include <string_view>

#include "preview/deadline.h"

namespace torvane::preview {

QString RtfText(std::string_view rtf, qsizetype maxChars, const Deadline& deadline);

}  // namespace torvane::preview
