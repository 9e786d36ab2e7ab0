#include "preview/rtf_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "preview/windows_1252.h"

namespace torvane::preview {

namespace {

// Groups kept on the stack; deeper ones share the innermost tracked state.
constexpr size_t kMaxTrackedDepth = 512;
constexpr size_t kMaxWordLength = 32;

struct GroupState {
    bool skip = false;  // inside a destination without body text
    int fallback = 1;   // \ucN: characters that stand in for each \uN
};

bool IsSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 26> kSkipped = {"fonttbl",
                                                                  "colortbl",
                                                                  "stylesheet",
                                                                  "info",
                                                                  "pict",
                                                                  "object",
                                                                  "header",
                                                                  "headerl",
                                                                  "headerr",
                                                                  "headerf",
                                                                  "footer",
                                                                  "footerl",
                                                                  "footerr",
                                                                  "footerf",
                                                                  "fldinst",
                                                                  "themedata",
                                                                  "datastore",
                                                                  "listtable",
                                                                  "listoverridetable",
                                                                  "rsidtbl",
                                                                  "generator",
                                                                  "latentstyles",
                                                                  "colorschememapping",
                                                                  "xmlnstbl",
                                                                  "filetbl",
                                                                  "revtbl"};
    return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class RtfReader {
  public:
    RtfReader(std::string_view rtf, qsizetype maxChars, const Deadline& deadline)
        : rtf_(rtf), maxChars_(maxChars), deadline_(deadline) {
        stack_.reserve(64);
        stack_.push_back({});
    }

    QString Read() {
        // Each pass consumes at least one byte.
        while (at_ < rtf_.size() && text_.size() < maxChars_) {
            if ((at_ & 0xFFFF) == 0 && deadline_.Passed())
                break;
            const char c = rtf_[at_];
            if (c == '{') {
                ++at_;
                OpenGroup();
            } else if (c == '}') {
                ++at_;
                CloseGroup();
            } else if (c == '\\') {
                ++at_;
                Control();
            } else {
                ++at_;
                if (c != '\r' && c != '\n')
                    Emit(static_cast<uint8_t>(c));
            }
        }
        return text_.left(maxChars_);
    }

  private:
    GroupState& State() { return stack_.back(); }

    void OpenGroup() {
        if (untracked_ > 0 || stack_.size() >= kMaxTrackedDepth) {
            ++untracked_;
            return;
        }
        stack_.push_back(State());
        // "{\*\word" marks a destination a reader may skip when it does not know it.
        if (at_ + 1 < rtf_.size() && rtf_[at_] == '\\' && rtf_[at_ + 1] == '*')
            State().skip = true;
    }

    void CloseGroup() {
        if (untracked_ > 0)
            --untracked_;
        else if (stack_.size() > 1)
            stack_.pop_back();
        pendingFallback_ = 0;
    }

    // A character of the text, or one that stands in for the previous \uN.
    void Emit(char16_t c) {
        if (pendingFallback_ > 0) {
            --pendingFallback_;
            return;
        }
        if (!State().skip)
            text_.append(QChar(c));
    }
    void Emit(uint8_t byte) { Emit(Windows1252ToUnicode(byte)); }

    void Control() {
        if (at_ >= rtf_.size())
            return;
        const char c = rtf_[at_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++at_;
            Symbol(c);
            return;
        }
        std::string word;
        while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_]))) {
            if (word.size() < kMaxWordLength)
                word.push_back(rtf_[at_]);
            ++at_;
        }
        bool hasNumber = false, negative = false;
        long number = 0;
        if (at_ < rtf_.size() && rtf_[at_] == '-') {
            negative = true;
            ++at_;
        }
        while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_]))) {
            if (number < 10'000'000)
                number = number * 10 + (rtf_[at_] - '0');
            hasNumber = true;
            ++at_;
        }
        if (negative)
            number = -number;
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;  // the delimiter belongs to the control word
        Word(word, hasNumber, number);
    }

    void Symbol(char c) {
        switch (c) {
            case '\\':
            case '{':
            case '}': Emit(static_cast<char16_t>(c)); break;
            case '~': Emit(char16_t{0x00A0}); break;
            case '_': Emit(char16_t{0x2011}); break;
            case '*': break;  // handled where the group opened
            case '\'': {
                const int high = at_ < rtf_.size() ? HexValue(rtf_[at_]) : -1;
                const int low = at_ + 1 < rtf_.size() ? HexValue(rtf_[at_ + 1]) : -1;
                if (high >= 0 && low >= 0) {
                    at_ += 2;
                    Emit(static_cast<uint8_t>(high * 16 + low));
                } else if (high >= 0) {
                    ++at_;  // an escape cut short stands for nothing
                }
                break;
            }
            case '\r':
            case '\n': Emit(u'\n'); break;  // "\" before a line end is \par
            default: break;                 // \- and \| and unknown symbols print nothing
        }
    }

    void Word(const std::string& word, bool hasNumber, long number) {
        if (IsSkippedDestination(word)) {
            State().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "row") {
            Emit(u'\n');
        } else if (word == "tab" || word == "cell") {
            Emit(u'\t');
        } else if (word == "uc" && hasNumber) {
            State().fallback = static_cast<int>(std::clamp(number, 0L, 8L));
        } else if (word == "u" && hasNumber) {
            pendingFallback_ = 0;
            Emit(static_cast<char16_t>(number < 0 ? number + 65536 : number));
            pendingFallback_ = State().fallback;
        } else if (word == "emdash") {
            Emit(char16_t{0x2014});
        } else if (word == "endash") {
            Emit(char16_t{0x2013});
        } else if (word == "bullet") {
            Emit(char16_t{0x2022});
        } else if (word == "lquote" || word == "rquote") {
            Emit(word == "lquote" ? char16_t{0x2018} : char16_t{0x2019});
        } else if (word == "ldblquote" || word == "rdblquote") {
            Emit(word == "ldblquote" ? char16_t{0x201C} : char16_t{0x201D});
        }
    }

    std::string_view rtf_;
    qsizetype maxChars_;
    const Deadline& deadline_;
    size_t at_ = 0;
    std::vector<GroupState> stack_;
    size_t untracked_ = 0;
    int pendingFallback_ = 0;
    QString text_;
};

}  // namespace

QString RtfText(std::string_view rtf, qsizetype maxChars, const Deadline& deadline) {
    return RtfReader(rtf, maxChars, deadline).Read();
}

}  // namespace torvane::preview
