// The text frames of the slides of a legacy PowerPoint file, from the records of its
// "PowerPoint Document" stream.
//
// Text is held in TextCharsAtom (UTF-16) and TextBytesAtom (code page 1252) records: inside the
// slide list of the document container for placeholder text (one group per SlidePersistAtom,
// in slide order), and inside each slide container's drawing for other text boxes. Each atom is
// one frame. Masters and notes are left out. Record sizes are checked against their container
// at every step; a record that lies about its size ends the walk of that container.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "preview/deadline.h"

namespace torvane::preview {

using PptSlideFrames = std::vector<QString>;

// The frames of the first `maxSlides` slides of the stream's records.
std::vector<PptSlideFrames> PowerPointSlideFrames(std::span<const uint8_t> documentStream,
                                                  size_t maxSlides, const Deadline& deadline);

}  // namespace torvane::preview
