#include "preview/document_xml_text.h"

#include <algorithm>

#include "preview/bounded_xml.h"

namespace torvane::preview {

namespace {

constexpr QStringView kWordMain = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QStringView kOdfText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView kOdfOffice = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";

}  // namespace

QString WordprocessingText(std::string_view documentXml, qsizetype maxChars,
                           const Deadline& deadline) {
    BoundedXml xml(documentXml, deadline);
    QXmlStreamReader& reader = xml.reader();
    QString text;
    bool inText = false;  // inside a <w:t>: deleted text and field codes use other elements
    while (text.size() < maxChars && xml.Next()) {
        if (reader.isStartElement() && xml.IsIn(kWordMain)) {
            if (reader.name() == u"t")
                inText = true;
            else if (reader.name() == u"tab")
                text.append(u'\t');
            else if (reader.name() == u"br" || reader.name() == u"cr")
                text.append(u'\n');
        } else if (reader.isEndElement() && xml.IsIn(kWordMain)) {
            if (reader.name() == u"t")
                inText = false;
            else if (reader.name() == u"p")
                text.append(u'\n');
        } else if (reader.isCharacters() && inText) {
            text.append(reader.text());
        }
    }
    return text.left(maxChars);
}

QString OpenDocumentText(std::string_view contentXml, qsizetype maxChars,
                         const Deadline& deadline) {
    BoundedXml xml(contentXml, deadline);
    QXmlStreamReader& reader = xml.reader();
    QString text;
    int paragraphDepth = 0;  // text counts inside <text:p> and <text:h>, which may nest via notes
    int skippedDepth = 0;    // annotations are comments, not the document's text
    while (text.size() < maxChars && xml.Next()) {
        if (reader.isStartElement()) {
            if (xml.IsIn(kOdfOffice) && reader.name() == u"annotation")
                ++skippedDepth;
            if (!xml.IsIn(kOdfText))
                continue;
            const auto name = reader.name();
            if (name == u"p" || name == u"h") {
                ++paragraphDepth;
            } else if (skippedDepth == 0 && name == u"tab") {
                text.append(u'\t');
            } else if (skippedDepth == 0 && name == u"line-break") {
                text.append(u'\n');
            } else if (skippedDepth == 0 && name == u"s") {
                const int count =
                    reader.attributes().value(kOdfText.toString(), QStringLiteral("c")).toInt();
                text.append(QString(std::clamp(count, 1, 64), u' '));
            }
        } else if (reader.isEndElement()) {
            if (xml.IsIn(kOdfOffice) && reader.name() == u"annotation" && skippedDepth > 0)
                --skippedDepth;
            if (xml.IsIn(kOdfText) && (reader.name() == u"p" || reader.name() == u"h") &&
                paragraphDepth > 0) {
                --paragraphDepth;
                if (skippedDepth == 0)
                    text.append(u'\n');
            }
        } else if (reader.isCharacters() && paragraphDepth > 0 && skippedDepth == 0) {
            text.append(reader.text());
        }
    }
    return text.left(maxChars);
}

}  // namespace torvane::preview
