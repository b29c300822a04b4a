#include "engine/iif_values.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/qif_transaction.h"

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsSign(char c) { return c == '-' || c == '+'; }

std::string WithoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// Far more digits than any amount QuickBooks holds; the limit keeps the split
// sums of a hostile file cheap.
constexpr size_t kMaxAmountDigits = 30;

// Optional sign, one to kMaxAmountDigits digits with at most one decimal point.
bool IsPlainNumber(std::string_view s) {
    if (!s.empty() && IsSign(s[0])) s.remove_prefix(1);
    size_t digits = 0;
    bool point = false;
    for (char c : s) {
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= kMaxAmountDigits;
}

// "1,234,567.89": commas only before the point, one to three digits before
// the first, exactly three between and after them.
bool HasThousandsCommas(std::string_view s) {
    if (!s.empty() && IsSign(s[0])) s.remove_prefix(1);
    const size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    if (point != std::string_view::npos && s.substr(point).find(',') != std::string_view::npos) return false;
    size_t group = 0;
    bool first = true;
    bool comma = false;
    for (char c : whole) {
        if (IsDigit(c)) {
            ++group;
            if (first && group > 3) return false;
        } else if (c == ',') {
            if (group == 0 || (!first && group != 3)) return false;
            first = false;
            comma = true;
            group = 0;
        } else {
            return false;
        }
    }
    return comma && group == 3;
}

// A run of digits at `pos`; its length, 0 when there is none.
size_t DigitsAt(std::string_view s, size_t pos) {
    size_t n = 0;
    while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
    return n;
}

// An exact decimal, so that split amounts are compared to the cent without
// rounding, whatever their size.
struct CDecimal {
    bool Negative = false;
    std::string Digits;   // without the point and without leading zeros; empty for zero
    size_t Scale = 0;     // digits after the point
};

void Normalise(CDecimal& d) {
    const size_t first = d.Digits.find_first_not_of('0');
    d.Digits.erase(0, first == std::string::npos ? d.Digits.size() : first);
    if (d.Digits.empty()) d.Negative = false;
}

// `plain` is a plain number (IsPlainNumber).
CDecimal ParseDecimal(std::string_view plain) {
    CDecimal d;
    if (IsSign(plain[0])) {
        d.Negative = plain[0] == '-';
        plain.remove_prefix(1);
    }
    const size_t point = plain.find('.');
    if (point == std::string_view::npos) {
        d.Digits = plain;
    } else {
        d.Digits = std::string(plain.substr(0, point)) + std::string(plain.substr(point + 1));
        d.Scale = plain.size() - point - 1;
    }
    Normalise(d);
    return d;
}

void Rescale(CDecimal& d, size_t scale) {
    if (!d.Digits.empty()) d.Digits.append(scale - d.Scale, '0');
    d.Scale = scale;
}

int CompareMagnitudes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// a + b, digit strings of any length.
std::string AddMagnitudes(const std::string& a, const std::string& b) {
    std::string out;   // least significant digit first
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
        int digit = carry;
        if (i < a.size()) digit += a[a.size() - 1 - i] - '0';
        if (i < b.size()) digit += b[b.size() - 1 - i] - '0';
        out += static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    return std::string(out.rbegin(), out.rend());
}

// a - b where a >= b.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
    std::string out = a;
    int borrow = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        char& c = out[out.size() - 1 - i];
        int digit = (c - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = digit < 0 ? 1 : 0;
        c = static_cast<char>('0' + digit + 10 * borrow);
    }
    return out;
}

CDecimal Add(CDecimal a, CDecimal b) {
    const size_t scale = std::max(a.Scale, b.Scale);
    Rescale(a, scale);
    Rescale(b, scale);
    CDecimal sum;
    sum.Scale = scale;
    if (a.Negative == b.Negative) {
        sum.Negative = a.Negative;
        sum.Digits = AddMagnitudes(a.Digits, b.Digits);
    } else if (CompareMagnitudes(a.Digits, b.Digits) >= 0) {
        sum.Negative = a.Negative;
        sum.Digits = SubtractMagnitudes(a.Digits, b.Digits);
    } else {
        sum.Negative = b.Negative;
        sum.Digits = SubtractMagnitudes(b.Digits, a.Digits);
    }
    Normalise(sum);
    return sum;
}

bool Equal(CDecimal a, CDecimal b) {
    const size_t scale = std::max(a.Scale, b.Scale);
    Rescale(a, scale);
    Rescale(b, scale);
    return a.Negative == b.Negative && a.Digits == b.Digits;
}

// With `scale` decimals, at least two, as amounts are read: "-8.99", "0.00".
CString FormatDecimal(CDecimal d, size_t scale) {
    Rescale(d, std::max<size_t>({d.Scale, scale, 2}));
    std::string digits = d.Digits;
    if (digits.size() <= d.Scale) digits.insert(0, d.Scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - d.Scale, 1, '.');
    return CString(d.Negative ? "-" + digits : digits);
}

CString NotANumber(const CString& amount) { return "the amount " + QuotedForReport(amount) + " is not a number"; }

}  // namespace

CString ShortForReport(const CString& value) {
    // A message names a value; a megabyte of it would bury the message.
    constexpr size_t kShown = 40;
    if (value.size() <= kShown) return value;
    return CString(value.substr(0, kShown) + "...");
}

CString QuotedForReport(const CString& value) { return "\"" + ShortForReport(value) + "\""; }

CString Counted(long long count, const char* one, const char* many) {
    return CString(std::to_string(count) + " " + (count == 1 ? one : many));
}

CString SentenceStart(CString text) {
    if (!text.IsEmpty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

bool CleanIifAmount(const CString& amount, CString& cleaned) {
    // Most amounts are plain already: taken as they are, into the room
    // `cleaned` has.
    if (&cleaned != &amount && IsPlainNumber(amount)) {
        cleaned.assign(amount);
        return true;
    }
    std::string s = WithoutBlanks(amount);
    if (!s.empty() && s[0] == '$')
        s.erase(0, 1);
    else if (s.size() > 1 && IsSign(s[0]) && s[1] == '$')
        s.erase(1, 1);
    if (s.find(',') != std::string::npos && HasThousandsCommas(s)) std::erase(s, ',');
    if (!IsPlainNumber(s)) {
        cleaned = amount;
        return false;
    }
    cleaned = s;
    return true;
}

bool CleanIifDate(const CString& date, CString& cleaned) {
    // A date without blanks is looked at where it is.
    std::string withoutBlanks;
    const bool blanks = date.find_first_of(" \t") != CString::npos || &cleaned == &date;
    if (blanks) withoutBlanks = WithoutBlanks(date);
    const std::string_view s = blanks ? std::string_view(withoutBlanks) : std::string_view(date);
    // month "/" day, then "/" or "'" before the year
    const size_t month = DigitsAt(s, 0);
    const size_t day = month > 0 && month < s.size() && s[month] == '/' ? DigitsAt(s, month + 1) : 0;
    const size_t mark = month + 1 + day;   // where the year's separator stands
    const size_t year = day > 0 && mark < s.size() ? DigitsAt(s, mark + 1) : 0;
    const bool shape = year > 0 && mark + 1 + year == s.size() && (s[mark] == '/' || s[mark] == '\'');
    // Quicken's apostrophe years are this century unless given whole.
    if (!shape || (s[mark] == '\'' && year > 2 && year != 4)) {
        cleaned = date;
        return false;
    }
    cleaned.assign(s.substr(0, mark));
    cleaned += s[mark] == '/' || year == 4 ? "/" : year == 1 ? "/200" : "/20";
    cleaned.append(s.substr(mark + 1));
    return true;
}

void TurnSignInto(std::string_view amount, CString& turned) {
    // Bank downloads right-align amounts ("T   -140.00"), so the sign is
    // looked for after the padding.
    while (!amount.empty() && IsBlankChar(amount.front())) amount.remove_prefix(1);
    if (!amount.empty() && amount[0] == '-') {
        turned.assign(amount.substr(1));
        return;
    }
    if (!amount.empty() && amount[0] == '+') amount.remove_prefix(1);
    turned.assign(1, '-');
    turned.append(amount);
}

CString TurnSign(const CString& amount) {
    CString turned;
    TurnSignInto(amount, turned);
    return turned;
}

CIifRecordValues IifRecordValues(const CQifTransaction& record) {
    CIifRecordValues values;
    IifRecordValues(record, values);
    return values;
}

void IifRecordValues(const CQifTransaction& record, CIifRecordValues& values) {
    // Every value is assigned into what `values` already holds: a run that
    // reuses one object allocates nothing for the usual record.
    values.Problem.clear();
    size_t lineCount = 0;
    auto nextLine = [&]() -> CIifSplitLine& {
        if (lineCount == values.Splits.size()) values.Splits.emplace_back();
        return values.Splits[lineCount++];
    };
    std::vector<CString> faults;

    if (!CleanIifDate(record.Date, values.Date))
        faults.push_back(record.Date.IsEmpty() ? CString("no date")
                                               : "the date " + QuotedForReport(record.Date) + " is not month/day/year");

    bool totalIsNumber = false;
    if (record.Amount.IsEmpty()) {
        values.Amount.clear();
        faults.push_back("no amount");
    } else if (CleanIifAmount(record.Amount, values.Amount)) {
        totalIsNumber = true;
    } else {
        faults.push_back(NotANumber(record.Amount));
    }

    const std::vector<CQifSplit>& groups = record.GetSplits();
    const bool split = groups.size() > 1 || (groups.size() == 1 && !groups[0].Amount.IsEmpty());
    if (split) {
        bool splitsUsable = true;
        bool missingSeen = false;
        bool badSeen = false;
        CDecimal sum;
        CString amount;
        for (const CQifSplit& group : groups) {
            if (group.Amount.IsEmpty()) {
                if (!missingSeen) faults.push_back("a split has no amount");
                missingSeen = true;
                splitsUsable = false;
            } else if (!CleanIifAmount(group.Amount, amount)) {
                if (!badSeen) faults.push_back(NotANumber(group.Amount));
                badSeen = true;
                splitsUsable = false;
            } else if (splitsUsable) {
                sum = Add(sum, ParseDecimal(amount));
                CIifSplitLine& line = nextLine();
                line.Category = group.Category;
                line.Memo = group.Memo;
                TurnSignInto(amount, line.Amount);
            }
        }
        bool balanced = false;
        if (splitsUsable && totalIsNumber) {
            const CDecimal total = ParseDecimal(values.Amount);
            balanced = Equal(sum, total);
            if (!balanced) {
                const size_t scale = std::max(sum.Scale, total.Scale);
                faults.push_back("the split amounts add up to " + FormatDecimal(sum, scale) + ", not " +
                                 FormatDecimal(total, scale));
            }
        }
        if (!balanced) lineCount = 0;
    }
    // No usable groups: one line for the whole amount, which balances all the
    // same: the total's amount (cleaned when it could be) with its sign turned.
    if (lineCount == 0) {
        CIifSplitLine& line = nextLine();
        line.Category = record.SplitCategory;
        line.Memo = record.SplitMemo;
        if (record.Amount.IsEmpty())
            line.Amount.clear();
        else
            TurnSignInto(totalIsNumber ? values.Amount : record.Amount, line.Amount);
    }
    values.Splits.resize(lineCount);

    for (const CString& fault : faults) {
        if (!values.Problem.IsEmpty()) values.Problem += "; ";
        values.Problem += fault;
    }
}
