// Office Open XML documents (docx, xlsx, pptx): ZIP archives whose entry names start with the
// application's folder ("word/", "xl/", "ppt/").
#include <algorithm>
#include <cctype>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"
#include "signature/zip_records.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr uint64_t kSectorsPerRead = 4;
constexpr uint64_t kMaxSectors = 20;
constexpr size_t kCarryBytes = 4;

bool NameStartsWith(Bytes data, size_t at, std::string_view prefix) {
    // A header near the buffer's end can put its name past it; testing that first keeps the
    // subtraction from wrapping.
    if (at > data.size() || data.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the data is lowercased, so prefixes must be given in lowercase.
        if (std::tolower(data[at + i]) != prefix[i])
            return false;
    }
    return true;
}

int AnswerForName(Bytes data, size_t at) {
    if (NameStartsWith(data, at, "word"))
        return 1;
    if (NameStartsWith(data, at, "ppt"))
        return 6;
    if (NameStartsWith(data, at, "xl"))
        return 4;
    return kUnknownType;
}

// Entry names of the local and central headers before the buffer's first end record.
int AnswerForEntries(Bytes buffer) {
    const size_t end = std::min(buffer.size(), FindBytes(buffer, zip::kEndOfDirectory));
    for (size_t at = FindBytes(buffer, "PK"sv); at != kNotFound && at < end;
         at = FindBytes(buffer, "PK"sv, at + 1)) {
        int answer = kUnknownType;
        if (HasBytes(buffer, at, zip::kLocalHeader))
            answer = AnswerForName(buffer, at + zip::kLocalNameOffset);
        else if (HasBytes(buffer, at, zip::kCentralHeader))
            answer = AnswerForName(buffer, at + zip::kCentralNameOffset);
        if (answer != kUnknownType)
            return answer;
    }
    return kUnknownType;
}

int DetectOfficeOpenXml(CarveContext& context, Bytes sector) {
    if (sector.size() < 31)
        return kUnknownType;
    if (!HasBytes(sector, 0, zip::kLocalHeader) && !HasBytes(sector, 31, "[Content_Types].xml"sv))
        return kUnknownType;

    const uint64_t sectorSize = context.SectorBytes();
    const size_t readBytes = static_cast<size_t>(kSectorsPerRead * sectorSize);
    const std::span<uint8_t> buffer = context.DetectorBuffer(kCarryBytes + readBytes);
    size_t carried = 0;  // bytes kept in front from the previous read
    for (uint64_t done = 0; done < kMaxSectors; done += kSectorsPerRead) {
        if (context.currentLba > UINT64_MAX - done)
            return kUnknownType;
        const std::span<uint8_t> target = buffer.subspan(carried, readBytes);
        if (!context.Read(context.currentLba + done, kSectorsPerRead, target))
            return kUnknownType;
        const Bytes filled = Bytes(buffer).first(carried + readBytes);
        if (const int answer = AnswerForEntries(filled); answer != kUnknownType)
            return answer;
        // The archive ends with its end record: names after it are another file's.
        if (FindBytes(filled, zip::kEndOfDirectory) != kNotFound)
            return kUnknownType;
        std::copy(filled.end() - kCarryBytes, filled.end(), buffer.begin());
        carried = kCarryBytes;
    }
    return kUnknownType;
}

}  // namespace

const Detector kOfficeOpenXml{DetectOfficeOpenXml, {}, true};

}  // namespace torvane::formats
