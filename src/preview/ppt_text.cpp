#include "preview/ppt_text.h"

#include <algorithm>

#include "platform/binary.h"
#include "preview/windows_1252.h"

namespace torvane::preview {

namespace {

constexpr uint16_t kSlideContainer = 0x03EE;
constexpr uint16_t kNotesContainer = 0x03F0;
constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kMainMasterContainer = 0x03F8;
constexpr uint16_t kSlideListWithText = 0x0FF0;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kTextBytesAtom = 0x0FA8;
constexpr size_t kHeaderBytes = 8;
constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxFramesPerSlide = 4096;
constexpr size_t kMaxFrameBytes = 128 * 1024;

struct Walk {
    std::span<const uint8_t> stream;
    size_t maxSlides;
    const Deadline& deadline;
    std::vector<PptSlideFrames> listed;  // from the slide list, in slide order
    std::vector<PptSlideFrames> drawn;   // from the slide containers, in stream order
    size_t records = 0;
    bool stopped = false;
};

QString AtomText(std::span<const uint8_t> body, bool utf16) {
    body = body.first(std::min(body.size(), kMaxFrameBytes));
    QString text;
    if (utf16) {
        for (size_t i = 0; i + 1 < body.size(); i += 2)
            text.append(QChar(LoadLe16(body, i)));
    } else {
        for (const uint8_t byte : body)
            text.append(QChar(Windows1252ToUnicode(byte)));
    }
    return text;
}

void AddFrame(std::vector<PptSlideFrames>& slides, QString text) {
    if (!slides.empty() && slides.back().size() < kMaxFramesPerSlide)
        slides.back().push_back(std::move(text));
}

// Walks the records in [begin, end). `target` is where text atoms go: the slide list's
// current slide, a slide container's drawing, or nowhere (masters, notes, other lists).
void WalkRecords(Walk& walk, size_t begin, size_t end, size_t depth,
                 std::vector<PptSlideFrames>* target) {
    size_t at = begin;
    // Each record takes at least its 8-byte header; sizes are checked against the container.
    while (at + kHeaderBytes <= end && !walk.stopped) {
        if (++walk.records % 4096 == 0 && walk.deadline.Passed()) {
            walk.stopped = true;
            return;
        }
        const uint16_t versionAndInstance = LoadLe16(walk.stream, at);
        const uint16_t type = LoadLe16(walk.stream, at + 2);
        const uint32_t length = LoadLe32(walk.stream, at + 4);
        const size_t body = at + kHeaderBytes;
        if (length > end - body)
            return;  // a record bigger than its container: the rest of it cannot be trusted
        const size_t bodyEnd = body + length;
        const bool container = (versionAndInstance & 0x000F) == 0x000F;
        const uint16_t instance = versionAndInstance >> 4;

        if (type == kTextCharsAtom || type == kTextBytesAtom) {
            if (target != nullptr)
                AddFrame(*target,
                         AtomText(walk.stream.subspan(body, length), type == kTextCharsAtom));
        } else if (type == kSlidePersistAtom && target == &walk.listed) {
            if (walk.listed.size() < walk.maxSlides)
                walk.listed.emplace_back();
            else
                target = nullptr;  // past the last slide shown
        } else if (container && depth < kMaxDepth) {
            if (type == kSlideListWithText) {
                // Instance 0 lists the slides; 1 the masters, 2 the notes.
                WalkRecords(walk, body, bodyEnd, depth + 1, instance == 0 ? &walk.listed : nullptr);
            } else if (type == kSlideContainer) {
                if (walk.drawn.size() < walk.maxSlides) {
                    walk.drawn.emplace_back();
                    WalkRecords(walk, body, bodyEnd, depth + 1, &walk.drawn);
                }
            } else if (type == kMainMasterContainer || type == kNotesContainer) {
                // no slide text in here
            } else {
                WalkRecords(walk, body, bodyEnd, depth + 1, target);
            }
        }
        at = bodyEnd;
    }
}

}  // namespace

std::vector<PptSlideFrames> PowerPointSlideFrames(std::span<const uint8_t> documentStream,
                                                  size_t maxSlides, const Deadline& deadline) {
    Walk walk{documentStream, maxSlides, deadline, {}, {}, 0, false};
    WalkRecords(walk, 0, documentStream.size(), 0, nullptr);
    // Slide i shows its placeholder text from the list, then its own text boxes.
    std::vector<PptSlideFrames> slides(std::max(walk.listed.size(), walk.drawn.size()));
    for (size_t i = 0; i < slides.size(); ++i) {
        if (i < walk.listed.size())
            slides[i] = std::move(walk.listed[i]);
        if (i < walk.drawn.size())
            slides[i].insert(slides[i].end(), walk.drawn[i].begin(), walk.drawn[i].end());
    }
    return slides;
}

}  // namespace torvane::preview
