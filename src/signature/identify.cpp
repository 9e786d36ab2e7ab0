// The three uses of the signature table: identification and measurement of carved files,
// boundary tests during length scans, and content checks of files found by the file-system
// engines.
#include <cinttypes>
#include <cstdio>

#include "signature/carve_context.h"
#include "signature/file_window.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"
#include "signature/signature_table.h"
#include "signature/text_run.h"
#include "signature/walked_formats.h"
#include "signature/walks/walks.h"

namespace torvane {

namespace {

constexpr int kTransportStreamType = 20;
constexpr int kAvchdStreamType = 47;
constexpr int kMpegStreamType = 15;
constexpr int kMp4Type = 18;
constexpr int kTiffType = 32;
constexpr size_t kMaxNameLength = 259;

// "<startLba>.<extension>".
std::string CarvedName(uint64_t startLba, std::string_view extension) {
    char text[kMaxNameLength + 1];
    std::snprintf(text, sizeof text, "%" PRId64 ".%.*s", static_cast<int64_t>(startLba),
                  static_cast<int>(extension.size()), extension.data());
    return text;
}

// The file's length from its own structure, when the type has a walk and the walk finds the
// end. The walk's boundary tests move the current LBA; it is put back for the length rule.
std::optional<uint64_t> WalkToEnd(CarveContext& context, int typeCode) {
    const StructureWalk* walk = StructureWalkFor(typeCode);
    if (walk == nullptr)
        return std::nullopt;
    FileWindow file(context, walk->cap);
    const std::optional<uint64_t> end = walk->walk(file);
    context.currentLba = context.startLba;
    return end && *end > 0 ? end : std::nullopt;
}

// The row's extension, or the one a file of the row's type names itself with.
std::string_view CarvedExtension(const SignatureRow& row, std::span<const uint8_t> sector) {
    std::string_view own;
    if (row.code == kMp4Type)
        own = formats::IsoMediaBrandExtension(sector);
    else if (row.code == kTiffType)
        own = formats::TiffBrandExtension(sector);
    return own.empty() ? row.extension : own;
}

}  // namespace

ErrorCode IdentifyAndMeasure(CarveContext& context, int sectorSize, SectorSource& source,
                             std::span<const uint8_t> sector, uint64_t startLba,
                             uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t secondsLeft,
                             uint64_t filesFound, std::string* name, int* typeCode,
                             uint64_t* length, bool* exactEnd) {
    if (sectorSize <= 0 || sectorSize > kMaxSectorSize || name == nullptr || typeCode == nullptr ||
        length == nullptr)
        return err::kInvalidParameter;
    context.sectorSize = sectorSize;
    context.source = &source;
    context.startLba = context.currentLba = startLba;
    context.sectorsDone = sectorsDone;
    context.sectorsTotal = sectorsTotal;
    context.secondsLeft = secondsLeft;
    context.filesFound = filesFound;

    context.pass = DetectionPass::kIdentify;
    const int answer = FirstDetectorAnswer(context, sector);
    context.pass = DetectionPass::kBoundary;

    context.tsMode = true;
    context.mtsMode = false;
    if (exactEnd != nullptr)
        *exactEnd = false;
    context.lastCallbackResult = 0;
    if (answer == kUnknownType) {
        // No row knows the sector: it may start a format carved by its walk alone, or text.
        if (const int walkedType = DetectWalkedFormat(sector); walkedType != kUnknownType) {
            const std::optional<uint64_t> walked = WalkToEnd(context, walkedType);
            if (context.lastCallbackResult == RESULT_CANCELLED)
                return RESULT_CANCELLED;
            if (!walked)
                return err::kInvalidParameter;
            *name = CarvedName(startLba, WalkedFormatExtension(walkedType));
            *typeCode = walkedType;
            *length = *walked;
            if (exactEnd != nullptr)
                *exactEnd = true;
            return err::kSuccess;
        }
        const std::optional<TextRun> run = MeasureTextRun(context, sector);
        if (context.lastCallbackResult == RESULT_CANCELLED)
            return RESULT_CANCELLED;
        if (!run)
            return err::kInvalidParameter;
        *name = CarvedName(startLba, TextExtension(run->typeCode));
        *typeCode = run->typeCode;
        *length = run->length;
        return err::kSuccess;
    }
    const SignatureRow* row = NamingRow(answer);
    if (row == nullptr || row->measure == nullptr)
        return err::kInvalidParameter;
    context.tsMode = answer == kTransportStreamType;
    context.mtsMode = answer == kAvchdStreamType;

    *name = CarvedName(startLba, CarvedExtension(*row, sector));
    *typeCode = answer;
    const std::optional<uint64_t> walked = WalkToEnd(context, answer);
    if (exactEnd != nullptr)
        *exactEnd = walked.has_value();
    if (walked)
        *length = *walked;
    else if (context.lastCallbackResult != 0)
        *length = context.SectorBytes();  // the walk was stopped: no rule runs after it
    else
        *length = row->measure(context, sector);
    return context.lastCallbackResult == RESULT_CANCELLED ? RESULT_CANCELLED : err::kSuccess;
}

bool IsBoundarySector(CarveContext& context, std::span<const uint8_t> sector) {
    return AnyDetectorAnswers(context, sector) || DetectWalkedFormat(sector) != kUnknownType ||
           IsFileSystemSector(sector);
}

bool IsMpegBoundarySector(CarveContext& context, std::span<const uint8_t> sector) {
    // The MPEG stream detector stands first in the table, so it decides whenever it answers.
    if (formats::DetectMpegStream(context, sector) == kMpegStreamType)
        return IsFileSystemSector(sector);
    return IsBoundarySector(context, sector);
}

bool ContentMatchesExtension(std::span<const uint8_t> sector, std::string_view extension,
                             SectorSource& source, int sectorSize, uint64_t lba) {
    const SignatureRow* row = FindRowByExtension(extension);
    if (row == nullptr)
        return true;
    CarveContext context;
    context.sectorSize = sectorSize;
    // Detectors that read further sectors cannot with an impossible sector size.
    context.source = sectorSize > 0 && sectorSize <= kMaxSectorSize ? &source : nullptr;
    context.startLba = context.currentLba = lba;
    context.tsMode = false;
    context.pass = DetectionPass::kContentCheck;
    return row->detector->detect(context, sector) == row->code;
}

}  // namespace torvane
