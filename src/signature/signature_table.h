// The ordered table of file-type rows: extension, type code, detector and length rule.
//
// Rows are tried strictly in table order, so the first detector that answers decides, and the
// naming row of a type is the first row carrying its code. The walks below give exactly the
// results of that order while skipping detectors that cannot match the sector's first byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torvane {

class CarveContext;

// A test of one sector's bytes: a type code, or kUnknownType. Detectors that read further
// sectors or follow the stream modes find them in the carving context; the others ignore it.
struct Detector {
    int (*detect)(CarveContext& context, std::span<const uint8_t> sector);
    // The values of byte 0 the detector can accept; empty when it tests other bytes first.
    std::string_view firstBytes;
    // True when it reads further sectors from the carving context's source.
    bool readsSectors = false;
};

// How far a file reaches on disk, given the carving context and its first sector (bytes,
// count).
using LengthRule = uint64_t (*)(CarveContext& context, std::span<const uint8_t> sector);

struct SignatureRow {
    std::string_view extension;
    int code;
    const Detector* detector;
    LengthRule measure;  // null for types that are recognised but never carved
};

// The 87 rows followed by the end row (code kUnknownType, no detector).
std::span<const SignatureRow> SignatureTable();

// The first row whose extension equals `extension` (ASCII case-insensitive), or null.
const SignatureRow* FindRowByExtension(std::string_view extension);
// The first row carrying `code`, or null.
const SignatureRow* NamingRow(int code);

// The answer of the first row whose detector recognises the sector, or kUnknownType.
int FirstDetectorAnswer(CarveContext& context, std::span<const uint8_t> sector);
// True when any row's detector recognises the sector. Order does not matter for this question,
// so detectors that read further sectors are asked last.
bool AnyDetectorAnswers(CarveContext& context, std::span<const uint8_t> sector);

}  // namespace torvane
