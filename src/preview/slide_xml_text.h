// The text frames of presentation slides from their XML: one Office Open XML slide part
// (ppt/slides/slideN.xml, each <p:txBody> a frame) and the pages of an OpenDocument
// presentation (content.xml, each text box a frame). A frame's paragraphs are joined by "\r",
// as the office programs give a text range; the views add "\n" after each frame.
#pragma once

#include <QString>

#include <string_view>
#include <vector>

#include "preview/deadline.h"

namespace torvane::preview {

using SlideFrames = std::vector<QString>;

SlideFrames PresentationSlideFrames(std::string_view slideXml, const Deadline& deadline);
// The frames of the first `maxSlides` pages, speaker notes left out.
std::vector<SlideFrames> OpenDocumentSlideFrames(std::string_view contentXml, size_t maxSlides,
                                                 const Deadline& deadline);

}  // namespace torvane::preview
