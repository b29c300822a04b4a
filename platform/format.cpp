#include "platform/format.h"

#include <cstdio>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A printf-like conversion between the two '!' of an insert, e.g. "d", "s",
// "-10s", "04X". Anything else is not ours to interpret.
struct InsertSpec {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;
    char conversion = 's';
};

bool ParseDigits(std::string_view s, size_t& i, int& value) {
    size_t start = i;
    value = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < 4) value = value * 10 + (s[i++] - '0');
    return i > start;
}

bool ParseSpec(std::string_view s, InsertSpec& spec) {
    size_t i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '-') spec.leftAlign = true;
        else if (s[i] == '0') spec.zeroPad = true;
        else if (s[i] == '+') spec.plus = true;
        else if (s[i] == ' ') spec.space = true;
        else if (s[i] == '#') continue;
        else break;
    }
    ParseDigits(s, i, spec.width);
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!ParseDigits(s, i, spec.precision)) spec.precision = 0;
    }
    // Length modifiers carry no meaning here: every number is a long long.
    if (s.substr(i, 3) == "I64") i += 3;
    while (i < s.size() && (s[i] == 'l' || s[i] == 'h')) ++i;
    if (i + 1 != s.size()) return false;
    spec.conversion = s[i];
    return std::string_view("diuxXsS").find(spec.conversion) != std::string_view::npos;
}

CString Pad(CString body, const InsertSpec& spec, bool numeric) {
    if (static_cast<int>(body.size()) >= spec.width) return body;
    size_t fill = static_cast<size_t>(spec.width) - body.size();
    if (spec.leftAlign) return body + CString(fill, ' ');
    if (numeric && spec.zeroPad) {
        size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        body.insert(signEnd, fill, '0');
        return body;
    }
    return CString(fill, ' ') + body;
}

CString FormatNumber(long long value, const InsertSpec& spec) {
    char buf[32];
    const char* f = "%lld";
    if (spec.conversion == 'u') f = "%llu";
    if (spec.conversion == 'x') f = "%llx";
    if (spec.conversion == 'X') f = "%llX";
    std::snprintf(buf, sizeof buf, f, value);
    CString body(buf);
    bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    if (isSigned && value >= 0 && spec.plus) body.insert(0, 1, '+');
    else if (isSigned && value >= 0 && spec.space) body.insert(0, 1, ' ');
    if (spec.precision >= 0) {
        size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        size_t digits = body.size() - signEnd;
        if (digits < static_cast<size_t>(spec.precision))
            body.insert(signEnd, static_cast<size_t>(spec.precision) - digits, '0');
    }
    return Pad(body, spec, spec.precision < 0);
}

CString FormatInsert(const FormatArg& arg, const InsertSpec& spec) {
    bool numeric = spec.conversion != 's' && spec.conversion != 'S';
    if (const long long* n = std::get_if<long long>(&arg)) {
        if (numeric) return FormatNumber(*n, spec);
        InsertSpec decimal = spec;
        decimal.conversion = 'd';
        decimal.precision = -1;
        return Pad(FormatNumber(*n, decimal), spec, false);
    }
    // A string given for a number insert is shown as it is.
    CString text = std::get<CString>(arg);
    if (!numeric && spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
        text.resize(static_cast<size_t>(spec.precision));
    return Pad(text, spec, false);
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
        // %n or %n!spec!, n from 1 to 99.
        size_t j = i + 1;
        int number = 0;
        while (j < format.size() && IsDigit(format[j]) && j - i <= 2) number = number * 10 + (format[j++] - '0');
        if (j == i + 1 || number == 0) {
            out += c;
            ++i;
            continue;
        }
        InsertSpec spec;
        size_t end = j;
        if (j < format.size() && format[j] == '!') {
            size_t close = format.find('!', j + 1);
            if (close == std::string_view::npos || !ParseSpec(format.substr(j + 1, close - j - 1), spec)) {
                out += c;
                ++i;
                continue;
            }
            end = close + 1;
        }
        if (static_cast<size_t>(number) > args.size()) {
            out.append(format.substr(i, end - i));
        } else {
            out += FormatInsert(*(args.begin() + (number - 1)), spec);
        }
        i = end;
    }
    return out;
}
