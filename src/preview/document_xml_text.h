// The text of word-processor documents from their XML: the body of an Office Open XML
// document (word/document.xml) and of an OpenDocument text (content.xml).
//
// Each paragraph ends with "\n"; tabs and line breaks inside paragraphs come out as "\t" and
// "\n". Reading stops once `maxChars` characters are gathered, at damage or at the deadline.
#pragma once

#include <QString>

#include <string_view>

#include "preview/deadline.h"

namespace torvane::preview {

QString WordprocessingText(std::string_view documentXml, qsizetype maxChars,
                           const Deadline& deadline);
QString OpenDocumentText(std::string_view contentXml, qsizetype maxChars, const Deadline& deadline);

}  // namespace torvane::preview
