// The detectors and length rules of every carved format, one source file per format family.
// The table in signature_table.cpp binds them to extensions and type codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "signature/signature_table.h"

namespace torvane::formats {

using Bytes = std::span<const uint8_t>;

// mpeg.cpp: MPEG program and elementary streams, MPEG audio frames.
extern const Detector kMpegStream;
extern const Detector kMpegAudioFrame;
int DetectMpegStream(CarveContext& context, Bytes sector);
uint64_t MeasureMpegEndCode(CarveContext& context, Bytes sector);

// iso_media.cpp: MP4 (with the audio and book files of the iTunes brands), 3GP and QuickTime.
extern const Detector kMp4;
extern const Detector kThreeGp;
extern const Detector kQuickTime;
uint64_t MeasureMp4Marker(CarveContext& context, Bytes sector);
// The extension an MP4 file's major brand names it with (m4a, m4b, m4p, m4v), or empty for
// the others, which are named by their row.
std::string_view IsoMediaBrandExtension(Bytes sector);

// real_media.cpp
extern const Detector kRealMedia;
uint64_t MeasureRealMediaIndex(CarveContext& context, Bytes sector);

// asf.cpp
extern const Detector kAsf;
uint64_t MeasureAsfHeaderSize(CarveContext& context, Bytes sector);

// flash.cpp: SWF movies and FLV video.
extern const Detector kSwf;
extern const Detector kFlv;
uint64_t MeasureSwfHeaderSize(CarveContext& context, Bytes sector);

// riff.cpp: AVI and WAVE.
extern const Detector kAvi;
extern const Detector kWave;
uint64_t MeasureRiffSize(CarveContext& context, Bytes sector);

// matroska.cpp, mxf.cpp
extern const Detector kMatroska;
extern const Detector kMxf;

// transport_stream.cpp: MPEG transport streams and AVCHD streams.
extern const Detector kTransportStream;
extern const Detector kAvchdStream;
uint64_t MeasureTransportStream(CarveContext& context, Bytes sector);

// id3.cpp
extern const Detector kId3;
uint64_t MeasureId3v1Tag(CarveContext& context, Bytes sector);

// midi.cpp
extern const Detector kMidi;
uint64_t MeasureMidiTracks(CarveContext& context, Bytes sector);

// ape.cpp
extern const Detector kMonkeysAudio;
uint64_t MeasureApeTag(CarveContext& context, Bytes sector);

// smaf.cpp
extern const Detector kSmaf;

// compound_file.cpp: compound documents (doc, xls, ppt and others) and their prefix.
extern const Detector kCompoundFilePrefix;
extern const Detector kCompoundFile;
int ClassifyCompoundFile(CarveContext& context, Bytes header);
uint64_t CompoundFileAllocationSize(CarveContext& context, Bytes header);
uint64_t MeasureCompoundFile(CarveContext& context, Bytes sector);

// Pictures: gif.cpp, bmp.cpp, jpeg.cpp, png.cpp, photoshop.cpp, tiff.cpp, icon.cpp
extern const Detector kGif;
uint64_t MeasureGifTrailer(CarveContext& context, Bytes sector);
extern const Detector kBmp;
uint64_t MeasureBmpHeaderSize(CarveContext& context, Bytes sector);
extern const Detector kJpeg;
uint64_t MeasureJpegEnd(CarveContext& context, Bytes sector);
extern const Detector kPng;
uint64_t MeasurePngEnd(CarveContext& context, Bytes sector);
extern const Detector kPhotoshop;
extern const Detector kTiff;
// "cr2" for Canon's raw files, whose TIFF header is followed by "CR" 02; empty for the others,
// which are named by their row.
std::string_view TiffBrandExtension(Bytes sector);
extern const Detector kIcon;
uint64_t MeasureIconDirectory(CarveContext& context, Bytes sector);

// office_open_xml.cpp
extern const Detector kOfficeOpenXml;

// Archives: zip.cpp, gzip.cpp, seven_zip.cpp, rar.cpp, cabinet.cpp
extern const Detector kZip;
uint64_t MeasureZipEnd(CarveContext& context, Bytes sector);
uint64_t MeasureOfficeZipEnd(CarveContext& context, Bytes sector);
extern const Detector kGzip;
extern const Detector kSevenZip;
uint64_t MeasureSevenZipEnd(CarveContext& context, Bytes sector);
extern const Detector kRar;
uint64_t MeasureRarEnd(CarveContext& context, Bytes sector);
extern const Detector kCabinet;
uint64_t MeasureCabinetHeaderSize(CarveContext& context, Bytes sector);

// pdf.cpp
extern const Detector kPdf;
uint64_t MeasurePdfEnd(CarveContext& context, Bytes sector);

// Recognised only: pe_image.cpp, ghost.cpp
extern const Detector kPeImage;
extern const Detector kGhostImage;

// Stores: sqlite.cpp, outlook.cpp
extern const Detector kSqlite;
extern const Detector kOutlookExpressStore;
extern const Detector kOutlookStore;

// truetype.cpp
extern const Detector kTrueType;
uint64_t MeasureTrueTypeTables(CarveContext& context, Bytes sector);

}  // namespace torvane::formats
