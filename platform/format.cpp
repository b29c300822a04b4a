/*
 * Expands numbered inserts in a message text. FormatMessageText walks the text once, copying plain
 * characters and picking out inserts; ParseFormat turns the part between the exclamation marks
 * into an InsertFormat, and FormatInsert renders the chosen argument by it, using FormatNumber for
 * digits and Pad for the width. Malformed input is not an error: what does not parse as an insert
 * comes out as written. No state is kept between calls.
 */
#include "platform/format.h"

#include <cstdio>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A printf-like conversion between the two '!' of an insert, e.g. "d", "s",
// "-10s", "04X". Anything else is not ours to interpret.
struct InsertFormat {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;
    char conversion = 's';
};

// Takes at most four digits, so the value stays within 9999 and cannot overflow. A fifth digit is
// left unread, which makes ParseFormat refuse the whole form. Without any digit, value becomes 0
// and the result is false.
bool ParseDigits(std::string_view s, size_t& i, int& value) {
    size_t start = i;
    value = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < 4) value = value * 10 + (s[i++] - '0');
    return i > start;
}

bool ParseFormat(std::string_view s, InsertFormat& form) {
    size_t i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '-') form.leftAlign = true;
        else if (s[i] == '0') form.zeroPad = true;
        else if (s[i] == '+') form.plus = true;
        else if (s[i] == ' ') form.space = true;
        else if (s[i] == '#') continue;
        else break;
    }
    ParseDigits(s, i, form.width);
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!ParseDigits(s, i, form.precision)) form.precision = 0;
    }
    // Length modifiers carry no meaning here: every number is a long long.
    if (s.substr(i, 3) == "I64") i += 3;
    while (i < s.size() && (s[i] == 'l' || s[i] == 'h')) ++i;
    if (i + 1 != s.size()) return false;
    form.conversion = s[i];
    return std::string_view("diuxXsS").find(form.conversion) != std::string_view::npos;
}

CString Pad(CString body, const InsertFormat& form, bool numeric) {
    if (static_cast<int>(body.size()) >= form.width) return body;
    size_t fill = static_cast<size_t>(form.width) - body.size();
    if (form.leftAlign) return body + CString(fill, ' ');
    if (numeric && form.zeroPad) {
        // Zeros go between the sign and the digits: -5 in a width of 5 becomes -0005.
        size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        body.insert(signEnd, fill, '0');
        return body;
    }
    return CString(fill, ' ') + body;
}

CString FormatNumber(long long value, const InsertFormat& form) {
    char buf[32];
    const char* f = "%lld";
    if (form.conversion == 'u') f = "%llu";
    if (form.conversion == 'x') f = "%llx";
    if (form.conversion == 'X') f = "%llX";
    std::snprintf(buf, sizeof buf, f, value);
    CString body(buf);
    bool isSigned = form.conversion == 'd' || form.conversion == 'i';
    if (isSigned && value >= 0 && form.plus) body.insert(0, 1, '+');
    else if (isSigned && value >= 0 && form.space) body.insert(0, 1, ' ');
    // Precision is the least number of digits, the sign not counted: -7 with "5.3d" becomes -007,
    // and Pad then adds one space in front.
    if (form.precision >= 0) {
        size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        size_t digits = body.size() - signEnd;
        if (digits < static_cast<size_t>(form.precision))
            body.insert(signEnd, static_cast<size_t>(form.precision) - digits, '0');
    }
    // As in printf, a given precision turns zero padding off, so the fill is spaces.
    return Pad(body, form, form.precision < 0);
}

CString FormatInsert(const FormatArg& arg, const InsertFormat& form) {
    bool numeric = form.conversion != 's' && form.conversion != 'S';
    if (const long long* n = std::get_if<long long>(&arg)) {
        if (numeric) return FormatNumber(*n, form);
        // A number in a string insert is written in decimal with the precision dropped, so its
        // digits are not cut. FormatNumber already fills to the width: 42 with "05s" gives 00042,
        // and the outer Pad finds nothing left to do.
        InsertFormat decimal = form;
        decimal.conversion = 'd';
        decimal.precision = -1;
        return Pad(FormatNumber(*n, decimal), form, false);
    }
    // A string given for a number insert is shown as it is.
    CString text = std::get<CString>(arg);
    if (!numeric && form.precision >= 0 && text.size() > static_cast<size_t>(form.precision))
        text.resize(static_cast<size_t>(form.precision));
    return Pad(text, form, false);
}

}  // namespace

CString FormatMessageText(std::string_view format, std::initializer_list<FormatArg> args) {
    CString out;
    out.reserve(format.size());
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %n or %n!form!, n from 1 to 99.
        size_t j = i + 1;
        // At most two digits are taken, so "%123" is insert 12 followed by the text "3".
        int number = 0;
        while (j < format.size() && IsDigit(format[j]) && j - i <= 2) number = number * 10 + (format[j++] - '0');
        if (j == i + 1 || number == 0) {
            out += c;
            ++i;
            continue;
        }
        InsertFormat form;
        size_t end = j;
        if (j < format.size() && format[j] == '!') {
            size_t close = format.find('!', j + 1);
            if (close == std::string_view::npos || !ParseFormat(format.substr(j + 1, close - j - 1), form)) {
                // Only the percent sign is copied here; the rest of the refused insert is scanned
                // again as ordinary text.
                out += c;
                ++i;
                continue;
            }
            end = close + 1;
        }
        if (static_cast<size_t>(number) > args.size()) {
            out.append(format.substr(i, end - i));
        } else {
            out += FormatInsert(*(args.begin() + (number - 1)), form);
        }
        // Scanning goes on behind the insert, so a percent sign inside an argument is not
        // expanded.
        i = end;
    }
    return out;
}
