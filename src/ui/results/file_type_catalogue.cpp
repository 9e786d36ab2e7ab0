#include "ui/results/file_type_catalogue.h"

namespace torvane::ui {

namespace {

// group, check box name, text, extensions, icon. Page order; the page, the search and the type
// tree all read this one table.
constexpr std::array<FileTypeOption, 124> kCatalogue = {{
    {0, "OptPhotoBmp", "Bitmap (.bmp)", "bmp", "bmp"},
    {0, "OptPhotoGif", "Gif Graphics Files (.gif)", "gif", "gif"},
    {0, "OptPhotoJpg", "JPG/JPEG (.jpg .jpeg)", "jpg|jpeg", "jpg"},
    {0, "OptPhotoPng", "PNG Graphics Files (.png)", "png", "png"},
    {0, "OptPhotoPsd", "Adobe Photoshop (.psd)", "psd", "psd"},
    {0, "OptPhotoTif", "TIFF Graphics Files (.tif .tiff)", "tif|tiff", "tif"},
    {0, "OptPhotoPcx", "Paintbrush Files (.pcx .scr)", "pcx|scr", "photo_default"},
    {0, "OptPhotoIco", "ICON File (.ico)", "ico", "ico"},
    {0, "OptPhotoNef", "Nikon (.nef)", "nef", "nef"},
    {0, "OptPhotoNrw", "Nikon (.nrw)", "nrw", "nrw"},
    {0, "OptPhotoCrw", "Canon (.crw)", "crw", "crw"},
    {0, "OptPhotoCr2", "Canon (.cr2)", "cr2", "cr2"},
    {0, "OptPhotoSr2", "Sony (.sr2)", "sr2", "sr2"},
    {0, "OptPhotoArw", "Sony (.arw)", "arw", "arw"},
    {0, "OptPhotoSrf", "Sony (.srf)", "srf", "srf"},
    {0, "OptPhotoDjvu", "DJVU Files (.djvu)", "djvu", "sony"},
    {0, "OptPhotoPgm", "PGM Files (.pgm)", "pgm", "sony"},
    {0, "OptPhotoK25", "Kodak (.k25)", "cr2", "kodak"},
    {0, "OptPhotoKdc", "Kodak (.kdc)", "kdc", "kdc"},
    {0, "OptPhotoDcr", "Kodak (.dcr)", "dcr", "dcr"},
    {0, "OptPhotoRaf", "Fuji (.raf)", "raf", "raf"},
    {0, "OptPhotoIff", "IFF Files (.iff)", "iff", "fuji"},
    {0, "OptPhotoPbm", "PBM Files (.pbm)", "pbm", "fuji"},
    {0, "OptPhotoMef", "Mamiya (.mef)", "mef", "mef"},
    {0, "OptPhotoJp2", "JP2 Files (.jp2)", "jp2", "mamiya"},
    {0, "OptPhotoMos", "Mamiya (.mos)", "mos", "mos"},
    {0, "OptPhotoX3f", "Sigma (.x3f)", "x3f", "x3f"},
    {0, "OptPhotoOrf", "Olympus (.orf)", "orf", "orf"},
    {0, "OptPhotoErf", "EPSON (.erf)", "erf", "epson"},
    {0, "OptPhotoIndd", "Adobe Indesign (.indd)", "indd", "indd"},
    {0, "OptPhotoPef", "Pentax (.pef)", "pef", "pef"},
    {0, "OptPhotoPsp", "Paint Shop Pro Image (.psp)", "psp", "psp"},
    {0, "OptPhotoMrw", "Minolta (.mrw)", "cr2", "minolta"},
    {0, "OptPhotoDng", "DNG Photo Files (.dng)", "cr2", "photo_default"},
    {0, "OptPhotoRaw", "RAW Photo Files (.raw)", "raw", "photo_default"},
    {0, "OptPhotoPct", "Picture Files (.pct)", "pct", "photo_default"},
    {0, "OptPhotoTga", "TGA File (.tga)", "tga", "photo_default"},
    {0, "OptPhotoThm", "THM Files (.thm)", "thm", "thm"},
    {0, "OptPhotoWebp", "WebP Files (.webp)", "webp", "photo_default"},
    {1, "OptAudioMp3", "MP3 Files (.mp3)", "mp3", "mp3"},
    {1, "OptAudioWav", "WAV Files (.wav)", "wav", "au"},
    {1, "OptAudioAiff", "AIFF Files (.aiff)", "aiff", "aiff"},
    {1, "OptAudioRps", "Reason Song (.rps)", "rps", "rps"},
    {1, "OptAudioMid", "MIDI Files (.mid .midi)", "mid|midi", "mid"},
    {1, "OptAudioM4a", "M4A M4P Files (.m4a .m4p)", "m4a|m4p", "mp3"},
    {1, "OptAudioAu", "AU Files (.au)", "au", "au"},
    {1, "OptAudioOgg", "OGG Files(.ogg)", "ogg", "ogg"},
    {1, "OptAudioWma", "WMA Files (.wma)", "wma", "wma"},
    {1, "OptAudioRm", "Real Media (.rm)", "rm", "real"},
    {1, "OptAudioRa", "Real Audio (.ra)", "ra", "real"},
    {1, "OptAudioAcd", "ACID Files(.acd)", "acd", "acid"},
    {1, "OptAudioAmr", "AMR Files (.amr)", "amr", "audio_default"},
    {1, "OptAudioAt3", "AT3 Files (.at3)", "at3", "at3"},
    {1, "OptAudioCaf", "CAFF Files (.caf)", "caf", "audio_default"},
    {1, "OptAudioDss", "DSS Files(.dss)", "dss", "dss"},
    {1, "OptAudioM4r", "M4R Files (.m4r)", "m4r", "audio_default"},
    {1, "OptAudioNra", "NRA Files (.nra)", "nra", "audio_default"},
    {1, "OptAudioSnd", "SND Files (.snd)", "snd", "audio_default"},
    {1, "OptAudioFlac", "FLAC Files (.flac)", "flac", "audio_default"},
    {2, "OptVideoRmvb", "RMVB Video Files (.rmvb)", "rmvb", "rmvb"},
    {2, "OptVideoRm", "RM Video Files (.rm)", "rm", "rmvb"},
    {2, "OptVideoMpeg", "MPEG Video Files (.mpeg)", "mpeg", "mpeg"},
    {2, "OptVideoMov", "Quick Time Video Files (.mov)", "mov", "mov"},
    {2, "OptVideoAvi", "AVI Multimedias File (.avi)", "avi", "avi"},
    {2, "OptVideoWmv", "WMV Files (.wmv)", "wmv", "wmv"},
    {2, "OptVideoAsf", "ASF Files (.asf)", "asf", "asf"},
    {2, "OptVideoMp4", "MP4 Files (.mp4)", "mp4", "mp4"},
    {2, "OptVideoM4v", "M4V Files (.m4v)", "m4v", "mpeg"},
    {2, "OptVideo3gp", "3GP Files (.3gp)", "3gp", "mpeg"},
    {2, "OptVideoDv", "Digital Video (.dv)", "dv", "dv"},
    {2, "OptVideo3g2", "3G2 Files (.3g2)", "3g2", "mpeg"},
    {2, "OptVideoM4b", "M4B (.m4b)", "m4b", "video_default"},
    {2, "OptVideoMkv", "Matroska Video File (.mkv)", "mkv", "video_default"},
    {2, "OptVideoMts", "AVCHD Video File (.mts)", "mts", "video_default"},
    {2, "OptVideoDivx", "Divx Movie File (.divx)", "divx", "divx"},
    {2, "OptVideoOgm", "OGG Media Player (.ogm)", "ogm", "ogg"},
    {2, "OptVideoMoi", "MOI Video Files (.moi)", "moi", "video_default"},
    {2, "OptVideoVob", "Video Object Files (.vob)", "vob", "vob"},
    {2, "OptVideoAjp", "AJP Files (.ajp)", "ajp", "video_default"},
    {2, "OptVideoF4v", "F4V Files (.f4v)", "f4v", "video_default"},
    {2, "OptVideoMqv", "MQV Files (.mqv)", "mvq", "mpeg"},
    {2, "OptVideoSvi", "SVI Files (.svi)", "svi", "video_default"},
    {2, "OptVideoVid", "VID Files (.vid)", "vid", "video_default"},
    {2, "OptVideoTod", "TOD Files (.tod)", "tod", "tod"},
    {2, "OptVideoHdmov", "HDMOV Files (.hdmov)", "hdmov", "video_default"},
    {2, "OptVideoMod", "MOD Files (.mod)", "mod", "video_default"},
    {2, "OptVideoMxf", "MXF Files (.mxf)", "mxf", "mpeg"},
    {2, "OptVideoLrv", "LRV Files (.lrv)", "lrv", "dv"},
    {3, "OptOfficeDoc", "DOC Files (.doc .docx)", "doc|docx", "doc"},
    {3, "OptOfficeXls", "XLS Files (.xls .xlsx)", "xls|xlsx", "xls"},
    {3, "OptOfficePpt", "PPT Files (.ppt .pptx)", "ppt|pptx", "ppt"},
    {3, "OptOfficeTxt", "TXT Files (.txt)", "txt", "txt"},
    {3, "OptOfficePdf", "PDF Files (.pdf)", "pdf", "pdf"},
    {3, "OptOfficeXml", "XML Files (.xml)", "xml", "xml"},
    {3, "OptOfficeHtml", "HTML Files (.html .htm)", "html|htm", "html"},
    {3, "OptOfficeChm", "CHM Files (.chm)", "chm", "chm"},
    {3, "OptOfficeOds", "ODS Files (.ods)", "ods", "ods"},
    {3, "OptOfficeOle", "OLE Files (.ole)", "ole", "office_default"},
    {3, "OptOfficeOdt", "ODT Files (.odt)", "odt", "office_default"},
    {3, "OptOfficePst", "PST Files (.pst)", "pst", "office_default"},
    {3, "OptOfficeDbx", "DBX Files (.dbx)", "dbx", "office_default"},
    {3, "OptOfficeWps", "WPS Files (.wps)", "wps", "wps"},
    {3, "OptOfficeDps", "DPS Files (.dps)", "dps", "doc"},
    {3, "OptOfficeEt", "ET Files (.et)", "et", "office_default"},
    {3, "OptOfficeOne", "ONE Files (.one)", "one", "one"},
    {3, "OptOfficeMpp", "MPP Files (.mpp)", "mpp", "office_default"},
    {3, "OptOfficeMdb", "MDB Files (.mdb)", "mdb", "office_default"},
    {3, "OptOfficePst2", "PST Files (.pst)", "pst", "office_default"},
    {3, "OptOfficeAccdb", "ACCDB Files (.accdb)", "accdb", "accdb"},
    {4, "OptZipZip", "ZIP Files (.zip)", "zip", "zip"},
    {4, "OptZipRar", "RAR Files (.rar)", "rar", "rar"},
    {4, "OptZipTar", "TAR Files (.tar)", "tar", "gzip"},
    {4, "OptZipGzip", "GZIP Files (.gzip)", "gzip", "gzip"},
    {4, "OptZip7z", "7Z Files (.7z)", "7z", "7z"},
    {4, "OptZipCab", "CAB Files (.cab)", "cab", "cab"},
    {4, "OptZipArj", "ARJ Files (.arj)", "arj", "rar"},
    {4, "OptZipLzh", "LZH Files (.lzh)", "lzh", "rar"},
    {4, "OptZipAce", "ACE Files (.ace)", "ace", "ace"},
    {4, "OptZipGz", "GZ Files (.gz)", "gz", "gzip"},
    {4, "OptZipUue", "UUE Files (.uue)", "uue", "rar"},
    {4, "OptZipBz2", "BZ2 Files (.bz2)", "bz2", "gzip"},
    {4, "OptZipJar", "JAR Files (.jar)", "jar", "jar"},
    {4, "OptZipIso", "ISO Files (.iso)", "iso", "rar"},
    {5, "OptOtherFileItem", "Other Files (.*)", "other", "other"},
}};

constexpr std::string_view kIconFolder = "FileIcon/";

}  // namespace

std::span<const FileTypeOption> FileTypeCatalogue() {
    return kCatalogue;
}

const FileTypeOption& OtherFileOption() {
    return kCatalogue.back();
}

const FileTypeOption* OptionOfHandle(const void* handle) {
    const auto* option = static_cast<const FileTypeOption*>(handle);
    if (option < kCatalogue.data() || option >= kCatalogue.data() + kCatalogue.size())
        return nullptr;
    return option;
}

std::string OptionIconFile(const FileTypeOption& option) {
    std::string file(kIconFolder);
    file += option.icon;
    file += ".png";
    return file;
}

std::string OptionIconString(const FileTypeOption& option) {
    return "file='" + OptionIconFile(option) + "' dest='20,3,38,21'";
}

std::string_view OptionCaption(const FileTypeOption& option) {
    std::string_view caption = option.text.substr(0, option.text.find('('));
    while (!caption.empty() && caption.back() == ' ')
        caption.remove_suffix(1);
    return caption;
}

}  // namespace torvane::ui
