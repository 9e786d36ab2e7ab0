// Which carved types have a structure walk, and how far each may read.
#include "signature/file_window.h"
#include "signature/scan_loop.h"
#include "signature/walked_formats.h"
#include "signature/walks/walks.h"

namespace torvane {

namespace {

using namespace walks;

struct TypeWalk {
    int code;
    StructureWalk walk;
};

// The caps are those of the types' length rules; RIFF files have none there, so their walk
// reads no further than the 32-bit size field can reach. The formats without a row have no
// rule: theirs are as large as such files get.
constexpr TypeWalk kWalks[] = {
    {10, {WalkJpeg, 128 * kMiB}},
    {30, {WalkPng, 128 * kMiB}},
    {31, {WalkGif, 128 * kMiB}},
    {29, {WalkBmp, 128 * kMiB}},
    {21, {WalkRiff, 4 * kGiB + 8}},
    {22, {WalkRiff, 4 * kGiB + 8}},
    {12, {WalkId3Audio, 2 * kGiB}},
    {11, {WalkMpegAudio, 256 * kMiB}},
    {18, {WalkIsoMedia, 6 * kGiB}},
    {17, {WalkIsoMedia, 6 * kGiB}},
    {16, {WalkIsoMedia, 6 * kGiB}},
    {35, {WalkZip, 4 * kGiB}},
    {1, {WalkZip, 128 * kMiB}},
    {4, {WalkZip, 128 * kMiB}},
    {6, {WalkZip, 128 * kMiB}},
    {8, {WalkPdf, kGiB}},
    {0, {WalkCompoundFile, 128 * kMiB - 1}},
    {2, {WalkCompoundFile, 128 * kMiB - 1}},
    {3, {WalkCompoundFile, 128 * kMiB - 1}},
    {5, {WalkCompoundFile, 128 * kMiB - 1}},
    {39, {WalkSqlite, 4 * kGiB}},
    {32, {WalkTiff, 128 * kMiB}},
    {28, {WalkPhotoshop, 128 * kMiB}},
    {36, {WalkGzip, 6 * kGiB}},
    {19, {WalkMatroska, 64 * kGiB}},
    {27, {WalkFlv, 6 * kGiB}},
    {15, {WalkMpegProgram, 6 * kGiB}},
    {kOggType, {WalkOgg, 4 * kGiB}},
    {kFlacType, {WalkFlac, 4 * kGiB}},
    {kWebpType, {WalkRiff, 4 * kGiB + 8}},
};

}  // namespace

const StructureWalk* StructureWalkFor(int typeCode) {
    for (const TypeWalk& entry : kWalks) {
        if (entry.code == typeCode)
            return &entry.walk;
    }
    return nullptr;
}

}  // namespace torvane
