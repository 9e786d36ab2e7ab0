// Walks that follow a carved file's own structure to its exact end, one source file per
// format. Each walk is handed the file's bytes (file_window.h) and answers the file's length,
// or nothing when the structure does not parse; the length rule of the file's row then decides
// as before. A walk runs only once a detector has recognised the file's first sector.
#pragma once

#include <cstdint>
#include <optional>

namespace torvane {

class FileWindow;

using WalkResult = std::optional<uint64_t>;

struct StructureWalk {
    WalkResult (*walk)(FileWindow& file);
    // The most bytes the walk may read: the cap of the type's length rule.
    uint64_t cap;
};

// The walk for carved files of `typeCode`, or null for types without one.
const StructureWalk* StructureWalkFor(int typeCode);

namespace walks {

WalkResult WalkJpeg(FileWindow& file);          // jpeg.cpp
WalkResult WalkPng(FileWindow& file);           // png.cpp
WalkResult WalkGif(FileWindow& file);           // gif.cpp
WalkResult WalkBmp(FileWindow& file);           // bmp.cpp
WalkResult WalkRiff(FileWindow& file);          // riff.cpp: WAVE, AVI, WebP
WalkResult WalkId3Audio(FileWindow& file);      // mpeg_audio.cpp: MP3 after an ID3v2 tag
WalkResult WalkMpegAudio(FileWindow& file);     // mpeg_audio.cpp: bare MPEG audio frames
WalkResult WalkIsoMedia(FileWindow& file);      // iso_media.cpp: MP4, MOV, 3GP, M4A
WalkResult WalkZip(FileWindow& file);           // zip.cpp: ZIP and the documents stored as ZIP
WalkResult WalkPdf(FileWindow& file);           // pdf.cpp
WalkResult WalkCompoundFile(FileWindow& file);  // compound_file.cpp
WalkResult WalkSqlite(FileWindow& file);        // sqlite.cpp
WalkResult WalkTiff(FileWindow& file);          // tiff.cpp: TIFF and the raw formats on it
WalkResult WalkPhotoshop(FileWindow& file);     // photoshop.cpp: PSD, PSB
WalkResult WalkGzip(FileWindow& file);          // gzip.cpp
WalkResult WalkMatroska(FileWindow& file);      // matroska.cpp: MKV, WebM
WalkResult WalkFlv(FileWindow& file);           // flv.cpp
WalkResult WalkMpegProgram(FileWindow& file);   // mpeg_program.cpp: MPEG program streams, VOB
WalkResult WalkOgg(FileWindow& file);           // ogg.cpp
WalkResult WalkFlac(FileWindow& file);          // flac.cpp

}  // namespace walks

}  // namespace torvane
