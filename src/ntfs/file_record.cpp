#include "ntfs/file_record.h"

#include <optional>
#include <string>

#include "ntfs/mft_record.h"
#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {
namespace {

// The stored length counts UTF-16 units, so a 5-unit name takes 10 bytes. IsUsableFileName must
// have accepted the attribute first.
std::string FileNameText(const MftAttribute& attribute) {
    const size_t units = attribute.bytes[mft::kNameLength];
    std::u16string wide(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        wide[i] = static_cast<char16_t>(LoadLe16(attribute.bytes, mft::kNameText + 2 * i));
    return Utf16ToUtf8(wide);
}

// A $FILE_NAME is read at fixed offsets: it must be resident and hold its whole name.
bool IsUsableFileName(const MftAttribute& attribute) {
    // This proves that the length byte, which lies before the text, can be read; the second test
    // then uses it.
    if (attribute.NonResident() || !Fits(attribute.bytes, mft::kNameText, 0))
        return false;
    const size_t units = attribute.bytes[mft::kNameLength];
    return Fits(attribute.bytes, mft::kNameText, 2 * units);
}

}  // namespace

std::u16string StreamOfListedName(std::string_view name) {
    const size_t colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    return Utf8ToUtf16(name.substr(colon + 1));
}

bool ReadFileRecordInfo(std::span<const uint8_t> record, FileRecordInfo* out) {
    const size_t end = AttributeChainEnd(record);
    if (end == 0)
        return false;
    AttributeWalker walker(record, end);
    MftAttribute attribute;
    std::optional<uint64_t> dataSize;
    bool standardTimes = false;
    uint64_t creation = 0, write = 0, access = 0;
    while (walker.Next(&attribute)) {
        if (attribute.type == mft::kStandardInformation && !standardTimes &&
            !attribute.NonResident()) {
            const size_t value = LoadLe16(attribute.bytes, mft::kAttrValueOffset);
            if (LoadLe32(attribute.bytes, mft::kAttrValueLength) >= mft::kInfoTimesSize &&
                Fits(attribute.bytes, value, mft::kInfoTimesSize)) {
                standardTimes = true;
                creation = LoadLe64(attribute.bytes, value + mft::kInfoCreationTime);
                write = LoadLe64(attribute.bytes, value + mft::kInfoWriteTime);
                access = LoadLe64(attribute.bytes, value + mft::kInfoAccessTime);
            }
        } else if (attribute.type == mft::kFileName) {
            if (!IsUsableFileName(attribute))
                return false;
            if (!out->hasName) {
                out->hasName = true;
                out->parent = LoadLe32(attribute.bytes, mft::kNameParent);
                out->creationTime = LoadLe64(attribute.bytes, mft::kNameCreationTime);
                out->writeTime = LoadLe64(attribute.bytes, mft::kNameWriteTime);
                out->accessTime = LoadLe64(attribute.bytes, mft::kNameAccessTime);
                out->size = LoadLe64(attribute.bytes, mft::kNameRealSize);
                out->name = FileNameText(attribute);
            } else if (attribute.bytes[mft::kNameNamespace] == mft::kNamespaceWin32) {
                out->name = FileNameText(attribute);
            }
        } else if (attribute.type == mft::kData && attribute.NameLength() != 0) {
            const std::u16string stream = attribute.Name();
            if (!stream.empty())
                out->streams.push_back(
                    {Utf16ToUtf8(stream), attribute.NonResident()
                                              ? attribute.DataSize()
                                              : LoadLe32(attribute.bytes, mft::kAttrValueLength)});
        } else if (attribute.type == mft::kData && attribute.NameLength() == 0 && out->hasName &&
                   !dataSize) {
            if (!attribute.NonResident())
                dataSize = LoadLe32(attribute.bytes, mft::kAttrValueLength);
            else
                dataSize = attribute.DataSize();
        }
    }
    if (walker.damaged())
        return false;
    if (dataSize)
        out->size = *dataSize;
    if (standardTimes) {
        out->creationTime = creation;
        out->writeTime = write;
        out->accessTime = access;
    }
    return true;
}

}  // namespace torvane
