// The file-type vocabulary: category lists and the test that places an extension in one.
//
// Each list is a "|"-separated run of "*.ext" patterns in lower case. An extension is in a list
// when one pattern names exactly that extension: a short extension does not match inside a longer
// one, so "c" is no picture type because of "*.crw" and "ra" none because of "*.raf".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane {

inline constexpr std::string_view PhotoTypeList =
    "*.bmp|*.gif|*.jpg|*.jpeg|*.png|*.psd|*.tif|*.tiff|*.pcx|*.scr|*.ico|*.nef|*.nrw|*.crw|*.cr2|"
    "*.sr2|*.arw|*.srf|*.divu|*.pgm|*.k25|*.kdc|*.dcr|*.raf|*.iff|*.pbm|*.mef|*.jp2|*.mos|*.x3f|"
    "*.orf|*.erf|*.indd|*.pef|*.psp|*.mrw|*.dng|*.raw|*.pct|*.tga|*.thm|*.webp";
inline constexpr std::string_view AudioTypeList =
    "*.mp3|*.wav|*.ape|*.aiff|*.rps|*.mid|*.midi|*.m4a|*.m4p|*.au|*.ogg|*.wma|*.rm|*.ra|*.acd|"
    "*.amr|*.at3|*.caf|*.dss|*.m4r|*.nra|*.snd|*.flac";
inline constexpr std::string_view VideoTypeList =
    "*.rmvb|*.rm|*.mpeg|*.mov|*.avi|*.wmv|*.asf|*.mp4|*.flv|*.fla|*.swf|*.m4v|*.3gp|*.dv|*.3g2|"
    "*.m4b|*.mkv|*.mts|*.divx|*.ogm|*.moi|*.vob|*.ajp|*.f4v|*.mqv|*.svi|*.vid|*.tod|*.hdmov|"
    "*.mod|*.mxf|*.lrv";
inline constexpr std::string_view OfficeTypeList =
    "*.doc|*.xls|*.ppt|*.odt|*.ods|*.pdf|*.docx|*.xlsx|*.pptx|*.ole|*.txt|*.xml|*.chm|*.htm|"
    "*.html|*.pst|*.dbx|*.wps|*.dps|*.et|*.one|*.mpp|*.mdb|*.accdb";
inline constexpr std::string_view ZipTypeList =
    "*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso";

// Files written out under their own name for a document preview (archives included).
inline constexpr std::string_view PreviewDocumentList =
    "*.pdf|*.doc|*.dot|*.docx|*.dotx|*.docm|*.dotm|*.rtf|*.odt|*.ppt|*.pptx|*.pptm|*.pps|*.ppsx|"
    "*.ppsm|*.odp|*.xls|*.xlsx|*.xlsm|*.csv|*.odc|*.vsd|*.vsdm|*.vsdx|*.pub|*.mpp|*.ics|*.vcf|"
    "*.msg|*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso";

// Number of patterns in a list text.
constexpr size_t PatternCount(std::string_view list) {
    size_t count = list.empty() ? 0 : 1;
    for (const char c : list)
        count += c == '|' ? 1 : 0;
    return count;
}

static_assert(PatternCount(PhotoTypeList) == 42);
static_assert(PatternCount(AudioTypeList) == 23);
static_assert(PatternCount(VideoTypeList) == 32);
static_assert(PatternCount(OfficeTypeList) == 24);
static_assert(PatternCount(ZipTypeList) == 14);
static_assert(PatternCount(PreviewDocumentList) == 43);

// The photo, audio, office, video and archive lists in that order, joined by "|": answers
// whether an extension is known to any category.
std::string_view AllTypeList();

// The five lists in the order of the file-type panel (photo, audio, video, office, archive),
// joined by "|": the search filter when no single type is selected.
std::string_view AllCategoriesFilter();

// True when `list` ("*.a|*.b|...", a category list or a search filter) holds the pattern "*." +
// the extension (given without its dot), compared without regard to case. The empty extension
// is in no list.
bool ExtensionInList(std::string_view extension, std::string_view list);

// The text after the last "." of a name, or "" when the name has no "."; `*hasDot` tells the two
// cases apart.
std::string_view ExtensionAfterLastDot(std::string_view name, bool* hasDot = nullptr);

}  // namespace torvane
