#include "preview/slide_xml_text.h"

#include <algorithm>

#include "preview/bounded_xml.h"

namespace torvane::preview {

namespace {

constexpr QStringView kPresentationMain =
    u"http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr QStringView kDrawingMain = u"http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr QStringView kOdfDraw = u"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr QStringView kOdfText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView kOdfPresentation = u"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";

// Frames bigger than this are cut: the pane shows a preview, not the whole deck.
constexpr qsizetype kMaxFrameChars = 64 * 1024;
constexpr size_t kMaxFramesPerSlide = 4096;

}  // namespace

SlideFrames PresentationSlideFrames(std::string_view slideXml, const Deadline& deadline) {
    BoundedXml xml(slideXml, deadline);
    QXmlStreamReader& reader = xml.reader();
    SlideFrames frames;
    bool inFrame = false, inText = false, firstParagraph = true;
    QString frame;
    while (frames.size() < kMaxFramesPerSlide && xml.Next()) {
        if (xml.IsStart(u"txBody") && xml.IsIn(kPresentationMain)) {
            inFrame = true;
            firstParagraph = true;
            frame.clear();
        } else if (xml.IsEnd(u"txBody") && xml.IsIn(kPresentationMain) && inFrame) {
            inFrame = false;
            frames.push_back(frame);
        } else if (!inFrame) {
            continue;
        } else if (xml.IsStart(u"p") && xml.IsIn(kDrawingMain)) {
            if (!firstParagraph)
                frame.append(u'\r');
            firstParagraph = false;
        } else if (xml.IsStart(u"br") && xml.IsIn(kDrawingMain)) {
            frame.append(u'\v');
        } else if (xml.IsStart(u"t") && xml.IsIn(kDrawingMain)) {
            inText = true;
        } else if (xml.IsEnd(u"t") && xml.IsIn(kDrawingMain)) {
            inText = false;
        } else if (reader.isCharacters() && inText && frame.size() < kMaxFrameChars) {
            frame.append(reader.text());
        }
    }
    return frames;
}

std::vector<SlideFrames> OpenDocumentSlideFrames(std::string_view contentXml, size_t maxSlides,
                                                 const Deadline& deadline) {
    BoundedXml xml(contentXml, deadline);
    QXmlStreamReader& reader = xml.reader();
    std::vector<SlideFrames> slides;
    int notesDepth = 0;
    int frameDepth = 0;  // inside a text box or a shape with text
    int paragraphDepth = 0;
    bool firstParagraph = true;
    QString frame;
    auto isFrame = [&] {
        return xml.IsIn(kOdfDraw) &&
               (reader.name() == u"text-box" || reader.name() == u"custom-shape");
    };
    while (xml.Next()) {
        if (reader.isStartElement()) {
            if (xml.IsIn(kOdfPresentation) && reader.name() == u"notes") {
                ++notesDepth;
            } else if (notesDepth > 0) {
                continue;
            } else if (xml.IsIn(kOdfDraw) && reader.name() == u"page") {
                if (slides.size() == maxSlides)
                    break;
                slides.emplace_back();
            } else if (!slides.empty() && isFrame()) {
                if (frameDepth++ == 0) {
                    frame.clear();
                    firstParagraph = true;
                }
            } else if (frameDepth > 0 && xml.IsIn(kOdfText)) {
                const auto name = reader.name();
                if (name == u"p" || name == u"h") {
                    if (paragraphDepth++ == 0 && !firstParagraph)
                        frame.append(u'\r');
                    firstParagraph = false;
                } else if (name == u"line-break") {
                    frame.append(u'\v');
                } else if (name == u"tab") {
                    frame.append(u'\t');
                } else if (name == u"s") {
                    frame.append(u' ');
                }
            }
        } else if (reader.isEndElement()) {
            if (xml.IsIn(kOdfPresentation) && reader.name() == u"notes") {
                notesDepth = std::max(0, notesDepth - 1);
            } else if (notesDepth > 0) {
                continue;
            } else if (frameDepth > 0 && isFrame()) {
                if (--frameDepth == 0 && slides.back().size() < kMaxFramesPerSlide)
                    slides.back().push_back(frame);
            } else if (frameDepth > 0 && xml.IsIn(kOdfText) &&
                       (reader.name() == u"p" || reader.name() == u"h")) {
                paragraphDepth = std::max(0, paragraphDepth - 1);
            }
        } else if (reader.isCharacters() && notesDepth == 0 && paragraphDepth > 0 &&
                   frameDepth > 0 && frame.size() < kMaxFrameChars) {
            frame.append(reader.text());
        }
    }
    return slides;
}

}  // namespace torvane::preview
