// Any bytes as a language or settings file, and each of its texts as a message format: parsing
// keeps the file byte for byte, a changed value reads back as written, and formatting never reads
// an argument that is not there or puts out more than the format and the arguments hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/text/ini_file.h"
#include "ui/text/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane::ui;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile file = IniFile::Parse(text);
    if (file.Text() != text)
        std::abort();

    const std::string argument = "argument";
    size_t formats = 0;
    for (const IniSection& section : file.Sections()) {
        for (const IniEntry& entry : section.entries) {
            if (++formats > 256)
                break;
            const std::string out =
                FormatText(entry.value, {argument, int64_t{-9223372036854775807 - 1},
                                         uint64_t{18446744073709551615u}, 'c', argument});
            // Each directive takes at most one argument, and no argument is longer than 20.
            if (out.size() > entry.value.size() + 2 * argument.size() + 2 * 20 + 1)
                std::abort();
        }
    }

    file.SetValue("DefaultLanguage", "Default", "Deutsch");
    if (IniFile::Parse(file.Text()).Value("DefaultLanguage", "Default") != "Deutsch")
        std::abort();
    return 0;
}
