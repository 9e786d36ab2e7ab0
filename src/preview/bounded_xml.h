// A QXmlStreamReader over an XML part of a found document, with the limits hostile input needs.
//
// The part is already capped in bytes by whoever read it; here the expansion of entities the
// document declares itself is capped (external entities are never loaded by Qt), and the walk
// stops at the deadline. A part cut off at its cap or damaged half way ends the walk at the
// damage: the readers keep the text gathered up to there.
#pragma once

#include <QByteArray>
#include <QXmlStreamReader>

#include <string_view>

#include "preview/deadline.h"

namespace torvane::preview {

class BoundedXml {
  public:
    // Characters at most that the references to one declared entity may expand to.
    static constexpr int kEntityExpansionLimit = 4096;

    BoundedXml(std::string_view xml, const Deadline& deadline)
        : bytes_(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()))),
          reader_(bytes_),
          deadline_(deadline) {
        reader_.setEntityExpansionLimit(kEntityExpansionLimit);
        reader_.setNamespaceProcessing(true);
    }
    BoundedXml(const BoundedXml&) = delete;
    BoundedXml& operator=(const BoundedXml&) = delete;

    // The next token; false at the end, at damage or past the deadline.
    bool Next() {
        if (++tokens_ % 1024 == 0 && deadline_.Passed())
            return false;
        const auto token = reader_.readNext();
        return token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument;
    }
    bool IsStart(QStringView name) const {
        return reader_.isStartElement() && reader_.name() == name;
    }
    bool IsEnd(QStringView name) const { return reader_.isEndElement() && reader_.name() == name; }
    bool IsIn(QStringView namespaceUri) const { return reader_.namespaceUri() == namespaceUri; }
    QXmlStreamReader& reader() { return reader_; }

  private:
    QByteArray bytes_;
    QXmlStreamReader reader_;
    const Deadline& deadline_;
    unsigned tokens_ = 0;
};

}  // namespace torvane::preview
