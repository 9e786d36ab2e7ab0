#include "signature/signature_table.h"

#include <array>
#include <cstdlib>

#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane {

namespace {

using namespace formats;

// Rows may share a detector, which then tells the codes apart by its answer: kCompoundFile serves
// 0, 2, 3 and 5. A null length rule means the type can pass a content check but IdentifyAndMeasure
// rejects it. Moving a row can change which detector answers first and which extension a carved
// file gets.
constexpr SignatureRow kRows[] = {
    {"mpeg", 15, &kMpegStream, MeasureMpegEndCode},
    {"mpg", 15, &kMpegStream, MeasureMpegEndCode},
    {"vob", 15, &kMpegStream, MeasureMpegEndCode},
    {"mp4", 18, &kMp4, MeasureMp4Marker},
    {"rmvb", 23, &kRealMedia, MeasureRealMediaIndex},
    {"rm", 23, &kRealMedia, MeasureRealMediaIndex},
    {"wmv", 24, &kAsf, MeasureAsfHeaderSize},
    {"asf", 24, &kAsf, MeasureAsfHeaderSize},
    {"wma", 24, &kAsf, MeasureAsfHeaderSize},
    {"swf", 26, &kSwf, MeasureSwfHeaderSize},
    {"avi", 22, &kAvi, MeasureRiffSize},
    {"flv", 27, &kFlv, MeasureByScan<6 * kGiB>},
    {"3gp", 16, &kThreeGp, MeasureByScan<6 * kGiB>},
    {"mkv", 19, &kMatroska, MeasureByScan<64 * kGiB>},
    {"ts", 20, &kTransportStream, MeasureTransportStream},
    {"mts", 47, &kAvchdStream, MeasureByScan<6 * kGiB>},
    {"mxf", 48, &kMxf, MeasureByScan<6 * kGiB>},
    {"mp3", 12, &kId3, MeasureId3v1Tag},
    {"mid", 13, &kMidi, MeasureMidiTracks},
    {"ape", 25, &kMonkeysAudio, MeasureApeTag},
    {"wav", 21, &kWave, MeasureRiffSize},
    {"mov", 17, &kQuickTime, MeasureByScan<6 * kGiB>},
    {"mp2", 11, &kMpegAudioFrame, MeasureByScan<256 * kMiB>},
    {"mmf", 14, &kSmaf, MeasureByScan<256 * kMiB>},
    {"fla", 44, &kCompoundFilePrefix, MeasureByScan<256 * kMiB>},
    {"gif", 31, &kGif, MeasureGifTrailer},
    {"bmp", 29, &kBmp, MeasureBmpHeaderSize},
    {"dib", 29, &kBmp, MeasureBmpHeaderSize},
    {"jpg", 10, &kJpeg, MeasureJpegEnd},
    {"jpeg", 10, &kJpeg, MeasureJpegEnd},
    {"jpe", 10, &kJpeg, MeasureJpegEnd},
    {"jfif", 10, &kJpeg, MeasureJpegEnd},
    {"png", 30, &kPng, MeasurePngEnd},
    {"psd", 28, &kPhotoshop, MeasureByScan<128 * kMiB>},
    {"tif", 32, &kTiff, MeasureByScan<128 * kMiB>},
    {"tiff", 32, &kTiff, MeasureByScan<128 * kMiB>},
    {"ico", 46, &kIcon, MeasureIconDirectory},
    {"doc", 0, &kCompoundFile, MeasureCompoundFile},
    {"dot", 0, &kCompoundFile, MeasureCompoundFile},
    {"wps", 0, &kCompoundFile, MeasureCompoundFile},
    {"wpt", 0, &kCompoundFile, MeasureCompoundFile},
    {"xls", 3, &kCompoundFile, MeasureCompoundFile},
    {"xlt", 3, &kCompoundFile, MeasureCompoundFile},
    {"xla", 3, &kCompoundFile, MeasureCompoundFile},
    {"et", 3, &kCompoundFile, MeasureCompoundFile},
    {"ett", 3, &kCompoundFile, MeasureCompoundFile},
    {"ppt", 5, &kCompoundFile, MeasureCompoundFile},
    {"pot", 5, &kCompoundFile, MeasureCompoundFile},
    {"pps", 5, &kCompoundFile, MeasureCompoundFile},
    {"dps", 5, &kCompoundFile, MeasureCompoundFile},
    {"dpt", 5, &kCompoundFile, MeasureCompoundFile},
    {"ole", 2, &kCompoundFile, MeasureCompoundFile},
    {"docx", 1, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"docm", 1, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"dotm", 1, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"dotx", 1, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xlsx", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xlsb", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xlsm", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xlsx", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xlam", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xltx", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"xltm", 4, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"pptx", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"pptm", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"potx", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"potm", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"ppsx", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"ppsm", 6, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"mso07", 7, &kOfficeOpenXml, MeasureOfficeZipEnd},
    {"pdf", 8, &kPdf, MeasurePdfEnd},
    {"gz", 36, &kGzip, MeasureByScan<6 * kGiB>},
    {"gzip", 36, &kGzip, MeasureByScan<6 * kGiB>},
    {"7z", 34, &kSevenZip, MeasureSevenZipEnd},
    {"zip", 35, &kZip, MeasureZipEnd},
    {"rar", 37, &kRar, MeasureRarEnd},
    {"cab", 33, &kCabinet, MeasureCabinetHeaderSize},
    {"exe", 41, &kPeImage, nullptr},
    {"dll", 42, &kPeImage, nullptr},
    {"sys", 43, &kPeImage, nullptr},
    {"gho", 9, &kGhostImage, nullptr},
    {"db", 39, &kSqlite, MeasureByScan<4 * kGiB>},
    {"dbx", 40, &kOutlookExpressStore, MeasureByScan<2 * kGiB>},
    {"pst", 38, &kOutlookStore, MeasureByScan<2 * kGiB>},
    {"fla", 44, &kCompoundFilePrefix, MeasureByScan<256 * kMiB>},
    {"ttf", 45, &kTrueType, MeasureTrueTypeTables},
    {"ico", 46, &kIcon, MeasureIconDirectory},
    {"", kUnknownType, nullptr, nullptr},
};

// Adding or removing a row means changing this number too.
static_assert(std::size(kRows) == 88, "87 rows and the end row");

// Every type code below kUnknownType names its files by some row.
constexpr bool EveryCodeHasARow() {
    // Checked at build time, so a new code below kUnknownType without a row stops the build
    // instead of making NamingRow return null at run time.
    for (int code = 0; code < kUnknownType; ++code) {
        bool found = false;
        for (const SignatureRow& row : kRows)
            found = found || row.code == code;
        if (!found)
            return false;
    }
    return true;
}
static_assert(EveryCodeHasARow());

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the result does not depend
        // on the locale; other bytes must match exactly.
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

using DetectFunction = int (*)(CarveContext& context, std::span<const uint8_t> sector);

// Per value of byte 0, the distinct detectors that can accept it: in table order for the
// identification walk, and with the sector-reading ones last for the boundary question. The
// walks call the functions straight from here: the miss path of a sweep runs them for every
// sector.
struct DetectorOrder {
    static constexpr size_t kMax = 16;
    std::array<DetectFunction, kMax> identify{};
    std::array<DetectFunction, kMax> boundary{};
    uint8_t count = 0;
};

using OrderTable = std::array<DetectorOrder, 256>;

// An empty list of first bytes accepts everything, as for kAvchdStream, whose signature starts at
// byte 8. The search also finds a zero byte, which kTrueType relies on.
bool Accepts(const Detector& detector, uint8_t first) {
    return detector.firstBytes.empty() ||
           detector.firstBytes.find(static_cast<char>(first)) != std::string_view::npos;
}

OrderTable BuildOrders() {
    OrderTable table{};
    for (int first = 0; first < 256; ++first) {
        DetectorOrder& order = table[static_cast<size_t>(first)];
        std::array<const Detector*, std::size(kRows)> seen{};
        size_t seenCount = 0;
        for (const SignatureRow& row : kRows) {
            const Detector* detector = row.detector;
            if (detector == nullptr || !Accepts(*detector, static_cast<uint8_t>(first)))
                continue;
            bool repeated = false;
            for (size_t i = 0; i < seenCount; ++i)
                repeated = repeated || seen[i] == detector;
            if (repeated)
                continue;
            seen[seenCount++] = detector;
            if (order.count == DetectorOrder::kMax)
                std::abort();  // raise kMax: a detector would silently be skipped
            order.identify[order.count++] = detector->detect;
        }
        size_t next = 0;
        for (bool reads : {false, true}) {
            for (size_t i = 0; i < seenCount; ++i) {
                if (seen[i]->readsSectors == reads)
                    order.boundary[next++] = seen[i]->detect;
            }
        }
    }
    return table;
}

const OrderTable& Orders() {
    // Built on first use, not during static initialisation, because the detector objects live in
    // other source files and their order of construction is not fixed. The language makes this
    // initialisation happen once even with several threads.
    static const OrderTable table = BuildOrders();
    return table;
}

}  // namespace

// The view includes the end row, so callers must check for a null detector before using one.
std::span<const SignatureRow> SignatureTable() {
    return kRows;
}

const SignatureRow* FindRowByExtension(std::string_view extension) {
    for (const SignatureRow& row : kRows) {
        // The detector test keeps an empty extension from matching the end row. The returned
        // pointer refers to the static table and stays valid.
        if (row.detector != nullptr && EqualsIgnoringCase(row.extension, extension))
            return &row;
    }
    return nullptr;
}

// The first row of a code names the carved file: code 15 gives "mpeg", 10 gives "jpg" and 36 gives
// "gz". kUnknownType gives null, as its only row has no detector.
const SignatureRow* NamingRow(int code) {
    for (const SignatureRow& row : kRows) {
        if (row.detector != nullptr && row.code == code)
            return &row;
    }
    return nullptr;
}

int FirstDetectorAnswer(CarveContext& context, std::span<const uint8_t> sector) {
    if (sector.empty())
        return kUnknownType;
    const DetectorOrder& order = Orders()[sector[0]];
    for (size_t i = 0; i < order.count; ++i) {
        if (const int answer = order.identify[i](context, sector); answer != kUnknownType)
            return answer;
    }
    return kUnknownType;
}

bool AnyDetectorAnswers(CarveContext& context, std::span<const uint8_t> sector) {
    if (sector.empty())
        return false;
    const DetectorOrder& order = Orders()[sector[0]];
    for (size_t i = 0; i < order.count; ++i) {
        if (order.boundary[i](context, sector) != kUnknownType)
            return true;
    }
    return false;
}

}  // namespace torvane
