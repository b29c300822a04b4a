/*
 * Takes single date and amount cells apart and rebuilds them in plain form, keeping no state
 * between calls. SplitCsvDate stores a date's three parts without settling their order,
 * DateOrdersFitting tells which orders make a real day of them, and FormatCsvDate writes the date
 * once an order is chosen; all of them rest on DayMonthYear. An amount needs its decimal mark
 * first: DecimalMarkEvidence gives one cell's vote, ParseCsvAmount applies the mark it is handed,
 * and SignedAmount puts on the sign its caller decides. A cell that does not parse gives false.
 */
#include "engine/csv_values.h"

#include <algorithm>
#include <array>

namespace {

// Plain ASCII ranges, so the locale plays no part and a byte of 0x80 or above is neither digit nor
// letter.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// English month names as issuers print them: three letters, "Sept", or whole.
int MonthFromName(std::string_view name) {
    static const std::array<const char*, 12> kNames = {"january", "february", "march",     "april",   "may",      "june",
                                                       "july",    "august",   "september", "october", "november", "december"};
    if (EqualsNoCaseAZ(name, "sept")) return 9;
    for (size_t m = 0; m < kNames.size(); ++m) {
        const std::string_view full = kNames[m];
        // The short form must be exactly three letters: "Mar" gives 3, while "Marc" matches
        // nothing and ends as 0.
        if (EqualsNoCaseAZ(name, full) || (name.size() == 3 && EqualsNoCaseAZ(name, full.substr(0, 3))))
            return static_cast<int>(m) + 1;
    }
    return 0;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked; DayMonthYear tests it before
// calling.
int DaysIn(int month, int year) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeap(year)) return 29;
    return kDays[month - 1];
}

// Two digits always land in 2000 to 2099, so "99" is 2099.
int FullYear(int year, int digits) { return digits == 2 ? 2000 + year : year; }

bool IsYear(int digits) { return digits == 2 || digits == 4; }

// Day, month and year of the parts under an order; false when they are no day.
bool DayMonthYear(const CCsvDate& date, CDateOrder order, int& day, int& month, int& year) {
    const int* p = date.Parts;
    const int* w = date.Digits;
    int yearDigits = 0;
    // A named date ignores the order passed in, which is why DateOrdersFitting can hand over
    // Undecided.
    if (date.Named) {
        day = p[0], month = p[1], year = p[2], yearDigits = w[2];
        // Refuses a year written first: in "2020-Mar-28" the day part has four digits.
        if (w[0] > 2) return false;
    } else {
        switch (order) {
        case CDateOrder::MDY:
            // The digit counts tell a year from a day or month where the value alone might not:
            // "0003" is 3 but can't be a month.
            if (w[0] > 2 || w[1] > 2) return false;
            month = p[0], day = p[1], year = p[2], yearDigits = w[2];
            break;
        case CDateOrder::DMY:
            if (w[0] > 2 || w[1] > 2) return false;
            day = p[0], month = p[1], year = p[2], yearDigits = w[2];
            break;
        case CDateOrder::YMD:
            if (w[1] > 2 || w[2] > 2) return false;
            year = p[0], yearDigits = w[0], month = p[1], day = p[2];
            break;
        default: return false;
        }
    }
    if (!IsYear(yearDigits)) return false;
    year = FullYear(year, yearDigits);
    // Four digits that begin with 0 are no year an issuer prints.
    if (year < 1000 || month < 1 || month > 12) return false;
    // The month is known to be in range here, and the year is already the full one, so 29 February
    // is judged by the right leap year.
    return day >= 1 && day <= DaysIn(month, year);
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// 0xA0 is Windows-1252's no-break space, but also the last byte of UTF-8
// letters such as "\xC3\xA0"; only after an ASCII byte or at the start is it a blank.
bool IsNoBreakSpaceAt(std::string_view text, size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xA0 && (at == 0 || static_cast<unsigned char>(text[at - 1]) < 0x80);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A currency sign at the start of the text: its length, else 0.
size_t CurrencyAt(std::string_view text) {
    for (std::string_view sign : {std::string_view("$"), std::string_view("\xC2\xA3"), std::string_view("\xE2\x82\xAC"),
                                  std::string_view("\xA3"), std::string_view("\x80")}) {
        if (StartsWith(text, sign)) return sign.size();
    }
    return 0;
}

// Length in bytes of the run of blanks at the start. A UTF-8 no-break space counts as two, so
// callers can pass the result straight to remove_prefix.
size_t BlanksAt(std::string_view text) {
    size_t n = 0;
    while (n < text.size()) {
        if (IsBlank(static_cast<unsigned char>(text[n])) || IsNoBreakSpaceAt(text, n)) ++n;
        else if (StartsWith(text.substr(n), "\xC2\xA0")) n += 2;
        else break;
    }
    return n;
}

// The run of digits and separators in the text, the number itself.
std::string_view NumberPart(std::string_view text) {
    const size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) return {};
    size_t begin = start;
    // Keeps one separator standing before the first digit, so ".50" still shows its decimal point.
    if (begin > 0 && (text[begin - 1] == '.' || text[begin - 1] == ',')) --begin;
    size_t end = start;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == ',' || text[end] == '\'')) ++end;
    return text.substr(begin, end - begin);
}

// Thousands groups: a first group of one to three digits, then groups of three.
bool GroupsAreWhole(std::string_view integer, char separator) {
    size_t group = 0;
    bool first = true;
    for (char c : integer) {
        if (c == separator) {
            // A separator closes the group before it: "12,345" passes with groups of 2 and 3,
            // "1234,567" fails on its first group and "1,23,456" on its second.
            if ((first && (group == 0 || group > 3)) || (!first && group != 3)) return false;
            first = false;
            group = 0;
        } else {
            ++group;
        }
    }
    // The last group has no separator after it and is checked here; text without a separator
    // passes at any length.
    return first || group == 3;
}

}  // namespace

CDateOrder DateOrderFromText(std::string_view text) {
    if (EqualsNoCaseAZ(text, "mdy")) return CDateOrder::MDY;
    if (EqualsNoCaseAZ(text, "dmy")) return CDateOrder::DMY;
    if (EqualsNoCaseAZ(text, "ymd")) return CDateOrder::YMD;
    return CDateOrder::Undecided;
}

const char* DateOrderText(CDateOrder order) {
    switch (order) {
    case CDateOrder::MDY: return "mdy";
    case CDateOrder::DMY: return "dmy";
    case CDateOrder::YMD: return "ymd";
    default: return "";
    }
}

// The result is a view into the caller's bytes and lives no longer than they do.
std::string_view TrimCsvBlanks(std::string_view text) {
    text.remove_prefix(BlanksAt(text));
    while (!text.empty()) {
        // The two-byte form is tested first because IsNoBreakSpaceAt rejects an 0xA0 that follows
        // 0xC2.
        if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0") text.remove_suffix(2);
        else if (IsBlank(static_cast<unsigned char>(text.back())) || IsNoBreakSpaceAt(text, text.size() - 1))
            text.remove_suffix(1);
        else break;
    }
    return text;
}

// Cuts the text into runs of digits or letters and needs exactly three. The date may already be
// overwritten when this returns false, so use it only on true.
bool SplitCsvDate(std::string_view text, CCsvDate& date) {
    text = TrimCsvBlanks(text);
    std::string_view tokens[3];
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Separators may be mixed or repeated, as the comma and space in "Mar 28, 2020" are. A
        // change from digit to letter also ends a run, so "28Mar2020" splits the same way.
        if (c == '-' || c == '/' || c == '.' || c == ' ' || c == ',' || c == '\'') {
            ++i;
            continue;
        }
        size_t end = i;
        if (IsDigit(c)) {
            while (end < text.size() && IsDigit(text[end])) ++end;
        } else if (IsLetter(c)) {
            while (end < text.size() && IsLetter(text[end])) ++end;
        } else {
            return false;
        }
        // A fourth run makes it no date, so a cell with a time after the date, such as "3/28/2020
        // 10:15", is refused.
        if (count == 3) return false;
        tokens[count++] = text.substr(i, end - i);
        i = end;
    }
    if (count != 3) return false;
    date = CCsvDate();
    int named = -1;
    for (int t = 0; t < 3; ++t) {
        if (IsLetter(tokens[t][0])) {
            // Two words can't both be the month.
            if (named >= 0) return false;
            named = t;
        } else if (tokens[t].size() > 4) {
            // The cap of four digits also keeps the std::stoi calls below within range.
            return false;
        }
    }
    if (named < 0) {
        for (int t = 0; t < 3; ++t) {
            date.Digits[t] = static_cast<int>(tokens[t].size());
            date.Parts[t] = std::stoi(std::string(tokens[t]));
        }
        // Parts that are a real day in no order are refused here: "31/31/2020" fits none.
        return DateOrdersFitting(date) != 0;
    }
    const int month = MonthFromName(tokens[named]);
    if (month == 0) return false;
    // "28-Mar-2020", "Mar 28, 2020"; a name at the end is no form issuers use.
    std::string_view day, year;
    if (named == 1) day = tokens[0], year = tokens[2];
    else if (named == 0) day = tokens[1], year = tokens[2];
    else return false;
    date.Named = true;
    date.Parts[0] = std::stoi(std::string(day)), date.Digits[0] = static_cast<int>(day.size());
    date.Parts[1] = month, date.Digits[1] = 2;
    date.Parts[2] = std::stoi(std::string(year)), date.Digits[2] = static_cast<int>(year.size());
    return DateOrdersFitting(date) != 0;
}

// "03/04/20" fits all three orders and gives 7; "13/04/20" can't be MDY and gives 6; "2020-03-28"
// fits YMD alone and gives 4.
unsigned DateOrdersFitting(const CCsvDate& date) {
    int day = 0, month = 0, year = 0;
    // All bits for a named date, so that intersecting it with the orders of other dates rules
    // nothing out.
    if (date.Named) return DayMonthYear(date, CDateOrder::Undecided, day, month, year) ? kAllDateOrders : 0;
    unsigned fits = 0;
    for (CDateOrder order : {CDateOrder::MDY, CDateOrder::DMY, CDateOrder::YMD})
        if (DayMonthYear(date, order, day, month, year)) fits |= static_cast<unsigned>(order);
    return fits;
}

// The text is left as it was on false. Numbers lose their leading zeros: "03/04/20" as DMY becomes
// "4/3/2020".
bool FormatCsvDate(const CCsvDate& date, CDateOrder order, CString& text) {
    int day = 0, month = 0, year = 0;
    if (!DayMonthYear(date, order, day, month, year)) return false;
    text = std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
    return true;
}

int DecimalMarkEvidence(std::string_view text) {
    const std::string_view number = NumberPart(text);
    const size_t points = std::count(number.begin(), number.end(), '.');
    const size_t commas = std::count(number.begin(), number.end(), ',');
    if (points + commas == 0) return 0;
    // With both, the last one is the decimal mark.
    if (points && commas) return number[number.find_last_of(".,")] == ',' ? 1 : -1;
    const bool comma = commas > 0;
    // A number has one decimal mark, so in "1,234,567" the comma groups thousands and the point is
    // left as the mark.
    if ((comma ? commas : points) > 1) return comma ? -1 : 1;   // repeated: thousands
    const size_t after = number.size() - number.find_last_of(".,") - 1;
    // Three digits after a lone separator fit both readings: "1,234" may be a thousand or one and
    // a fraction.
    if (after == 3) return 0;
    return comma ? 1 : -1;
}

// The whole trimmed text must be the marker, in either letter case; "CREDIT" gives None.
CAmountMarker MarkerFromText(std::string_view text) {
    text = TrimCsvBlanks(text);
    if (EqualsNoCaseAZ(text, "CR")) return CAmountMarker::Credit;
    if (EqualsNoCaseAZ(text, "DR")) return CAmountMarker::Debit;
    return CAmountMarker::None;
}

// True for "0" and "0.00", and also for an amount that was never filled in, whose Plain is empty.
bool CCsvAmount::IsZero() const { return Plain.find_first_not_of("0.") == std::string::npos; }

// Peels off what stands before the number, then the number, then what stands after it; anything
// left over fails the cell. The amount is reset at the start and may be partly filled on false.
bool ParseCsvAmount(std::string_view text, CDecimalMark mark, CCsvAmount& amount) {
    amount = CCsvAmount();
    std::string_view rest = TrimCsvBlanks(text);
    bool sign = false, currency = false, parenthesis = false;
    // Before the number: at most one sign, one currency sign, one "(", blanks between.
    for (;;) {
        if (const size_t n = BlanksAt(rest)) {
            rest.remove_prefix(n);
        } else if (!sign && !rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
            sign = true;
            amount.Negative = rest[0] == '-';
            rest.remove_prefix(1);
        } else if (!currency && CurrencyAt(rest)) {
            currency = true;
            // The currency flag is shared with the loop after the number, so "$5.00" and "5.00 $"
            // pass but "$5.00 $" does not.
            rest.remove_prefix(CurrencyAt(rest));
        } else if (!parenthesis && !sign && !rest.empty() && rest[0] == '(') {
            parenthesis = true;
            rest.remove_prefix(1);
        } else {
            break;
        }
    }
    size_t end = 0;
    while (end < rest.size() && (IsDigit(rest[end]) || rest[end] == '.' || rest[end] == ',' || rest[end] == '\'')) ++end;
    const std::string_view number = rest.substr(0, end);
    rest.remove_prefix(end);
    // After it: blanks, a currency sign, the closing ")", a marker.
    for (;;) {
        if (const size_t n = BlanksAt(rest)) {
            rest.remove_prefix(n);
        } else if (!currency && CurrencyAt(rest)) {
            currency = true;
            rest.remove_prefix(CurrencyAt(rest));
        } else if (parenthesis && !rest.empty() && rest[0] == ')') {
            // Clearing the flag records that the bracket was closed, and a second ")" is then left
            // over.
            parenthesis = false;
            amount.Negative = true;
            rest.remove_prefix(1);
        } else if (amount.Marker == CAmountMarker::None && rest.size() >= 2 &&
                   MarkerFromText(rest.substr(0, 2)) != CAmountMarker::None) {
            // Only two letters are taken, so "5.00 CREDIT" leaves "EDIT" behind and is refused
            // below.
            amount.Marker = MarkerFromText(rest.substr(0, 2));
            rest.remove_prefix(2);
        } else {
            break;
        }
    }
    // A parenthesis still set means "(" was never closed.
    if (!rest.empty() || parenthesis || number.empty()) return false;

    const char decimal = mark == CDecimalMark::Comma ? ',' : '.';
    // The split is at the first decimal mark, so a second one falls into the fraction and fails
    // its digits-only test: "1.234.567" is no amount with a decimal point.
    const size_t at = number.find(decimal);
    const std::string_view integer = number.substr(0, at);
    const std::string_view fraction = at == std::string_view::npos ? std::string_view() : number.substr(at + 1);
    if (at != std::string_view::npos && (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos))
        return false;
    // One kind of thousands separator, in whole groups.
    char thousands = 0;
    for (char c : integer) {
        if (IsDigit(c)) continue;
        // Mixed separators as in "1'234,567.00" are refused. With a decimal comma, "1.234" has no
        // fraction and reads as 1234.
        if (c == decimal || (thousands && c != thousands)) return false;
        thousands = c;
    }
    if (thousands && !GroupsAreWhole(integer, thousands)) return false;
    CString digits;
    for (char c : integer)
        if (IsDigit(c)) digits += c;
    if (digits.empty() && fraction.empty()) return false;
    // ".50" becomes "0.50", so Plain always has a digit before its point.
    if (digits.empty()) digits = "0";
    amount.Plain = fraction.empty() ? digits : digits + "." + CString(fraction);
    return true;
}

// The sign comes from the argument alone; the amount's own Negative and Marker are not consulted,
// so the caller must have weighed them already.
CString SignedAmount(const CCsvAmount& amount, bool negative) {
    if (negative && !amount.IsZero()) return "-" + amount.Plain;
    return amount.Plain;
}
