#include "cli/listed_files.h"

#include <fstream>

#include "disk/sysfs.h"
#include "platform/text.h"

namespace torvane::cli {
namespace {

// A reader of one flat JSON object: string, number, true, false and null values. Nested values
// are refused: list --json writes none.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Object(workflow::ListedFile* out, std::string* error) {
        bool haveName = false;
        bool havePath = false;
        bool haveSize = false;
        bool haveSector = false;
        Space();
        if (!Take('{'))
            return Fail("a line must hold one JSON object", error);
        Space();
        if (!Take('}')) {
            for (;;) {
                std::string key;
                Space();
                if (!String(&key))
                    return Fail("expected a quoted key", error);
                Space();
                if (!Take(':'))
                    return Fail("expected ':' after \"" + key + "\"", error);
                Space();
                std::string text;
                uint64_t number = 0;
                bool isNumber = false;
                if (Peek() == '"') {
                    if (!String(&text))
                        return Fail("bad string for \"" + key + "\"", error);
                } else if (Number(&number)) {
                    isNumber = true;
                } else if (!Word("true") && !Word("false") && !Word("null")) {
                    return Fail("bad value for \"" + key + "\"", error);
                }
                const bool wantsText = key == "name" || key == "path";
                const bool wantsNumber = key == "size" || key == "entrySector";
                if ((wantsText && (isNumber || Last() != '"')) || (wantsNumber && !isNumber))
                    return Fail("\"" + key + "\" has a value of the wrong kind", error);
                if (key == "name") {
                    out->name = text;
                    haveName = true;
                } else if (key == "path") {
                    out->path = text;
                    havePath = true;
                } else if (key == "size") {
                    out->size = number;
                    haveSize = true;
                } else if (key == "entrySector") {
                    out->entrySector = number;
                    haveSector = true;
                }
                Space();
                if (Take('}'))
                    break;
                if (!Take(','))
                    return Fail("expected ',' or '}'", error);
            }
        }
        Space();
        if (at_ != text_.size())
            return Fail("text after the object", error);
        if (!haveName || !havePath || !haveSize || !haveSector)
            return Fail("it lacks one of \"name\", \"path\", \"size\" and \"entrySector\"", error);
        return true;
    }

  private:
    bool Fail(const std::string& what, std::string* error) {
        *error = what;
        return false;
    }
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    char Last() const { return at_ > 0 ? text_[at_ - 1] : '\0'; }
    bool Take(char c) {
        if (Peek() != c)
            return false;
        ++at_;
        return true;
    }
    void Space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    bool Number(uint64_t* out) {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return ParseDecimal(text_.substr(start, at_ - start), out);
    }
    bool Hex4(uint32_t* out) {
        if (at_ + 4 > text_.size())
            return false;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        *out = value;
        return true;
    }
    static void AppendUtf8(uint32_t code, std::string* out) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool String(std::string* out) {
        out->clear();
        if (!Take('"'))
            return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return IsValidUtf8(*out);
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            const char escape = Peek();
            ++at_;
            switch (escape) {
                case '"':
                case '\\':
                case '/': *out += escape; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!Hex4(&code))
                        return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        uint32_t low = 0;
                        if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 ||
                            low >= 0xE000)
                            return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return false;
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

bool ParseListedLine(std::string_view line, workflow::ListedFile* out, std::string* error) {
    *out = workflow::ListedFile{};
    return LineReader(line).Object(out, error);
}

bool ReadListedFiles(const std::string& path, std::vector<workflow::ListedFile>* out,
                     std::string* error) {
    out->clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read the list " + path;
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        workflow::ListedFile listed;
        std::string what;
        if (!ParseListedLine(line, &listed, &what)) {
            *error = path + ", line " + std::to_string(number) + ": " + what;
            return false;
        }
        out->push_back(std::move(listed));
    }
    if (file.bad()) {
        *error = "cannot read the list " + path;
        return false;
    }
    return true;
}

}  // namespace torvane::cli
