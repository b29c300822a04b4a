#include "engine/input_format.h"

#include <string>

#include "platform/file_io.h"

namespace {

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ContainsNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return false;
    for (size_t i = 0; i + what.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && UpperAscii(text[i + k]) == what[k]) ++k;
        if (k == what.size()) return true;
    }
    return false;
}

// Lines end at LF, at a CR before it, or at a lone CR (classic Mac files).
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) return false;
        const size_t end = text_.find_first_of("\r\n", at_);
        if (end == std::string_view::npos) {
            line = text_.substr(at_);
            at_ = text_.size();
            // The head may cut a line short: it still counts.
            return true;
        }
        line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
        return true;
    }
    bool AtEnd() const { return at_ >= text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

bool IsBlankLine(std::string_view line) {
    for (char c : line)
        if (!IsLineBlank(c)) return false;
    return true;
}

// The letters the QIF reader takes at the start of a record's line.
bool IsFieldLetter(char c) {
    switch (c) {
    case 'D': case 'T': case 'P': case 'M': case 'N': case 'C': case 'L':
    case 'A': case 'S': case 'E': case '$': case '^':
        return true;
    default:
        return false;
    }
}

std::string_view SkipBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsLineBlank(s[i])) ++i;
    return s.substr(i);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A date as Quicken writes it: digits first, perhaps after blanks ("8/ 1/97").
bool LooksLikeDate(std::string_view value) {
    value = SkipBlanks(value);
    return !value.empty() && IsDigit(value[0]);
}

// An amount: a sign or a point may come before the first digit.
bool LooksLikeAmount(std::string_view value) {
    value = SkipBlanks(value);
    size_t i = 0;
    while (i < value.size() && (value[i] == '-' || value[i] == '+' || value[i] == '.')) ++i;
    return i < value.size() && IsDigit(value[i]);
}

// A line that the QIF reader takes as a field of a record.
bool IsFieldLine(std::string_view line) { return !line.empty() && IsFieldLetter(line[0]); }

// Whether the record that starts at `first` is QIF: a date or amount line is
// QIF by its value; a line of another field is when every line up to the
// record's end ("^") is a field line too, since its value is free text (a
// CSV header "Description,Amount" starts with a field letter as well).
bool StartsQifRecord(std::string_view first, Lines& rest) {
    if (!IsFieldLine(first)) return false;
    const std::string_view value = first.substr(1);
    switch (first[0]) {
    case '^': return true;
    case 'D': if (LooksLikeDate(value)) return true; break;
    case 'T': case '$': if (LooksLikeAmount(value)) return true; break;
    default: break;
    }
    std::string_view line;
    while (rest.Next(line)) {
        if (IsBlankLine(line)) continue;
        if (line[0] == '^') return true;
        if (!IsFieldLine(line)) return false;
    }
    return false;
}

}  // namespace

InputFormat DetectInputFormat(std::string_view head) {
    if (head.size() > kInputFormatHeadBytes) head = head.substr(0, kInputFormatHeadBytes);
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    if (head.find("OFXHEADER:") != std::string_view::npos || ContainsNoCase(head, "<?OFX") ||
        ContainsNoCase(head, "<OFX>"))
        return InputFormat::Ofx;

    Lines lines(head);
    std::string_view line;
    while (lines.Next(line)) {
        // Some exporters put "#" comment lines before the first header:
        // they tell nothing of the format, so the next line decides.
        if (IsBlankLine(line) || line[0] == '#') continue;
        if (line[0] == '!') return InputFormat::Qif;
        return StartsQifRecord(line, lines) ? InputFormat::Qif : InputFormat::Csv;
    }
    return InputFormat::Qif;
}

bool DetectInputFormatOfFile(const std::string& path, InputFormat& format) {
    std::string head;
    if (ReadFileStart(path, kInputFormatHeadBytes, head) != 0) return false;
    format = DetectInputFormat(head);
    return true;
}

const char* InputFormatName(InputFormat format) {
    switch (format) {
    case InputFormat::Ofx: return "ofx";
    case InputFormat::Csv: return "csv";
    case InputFormat::Qif: break;
    }
    return "qif";
}
