// The bytes as a card issuer's CSV export, read as the header's names say,
// with a mapping given, and with each sign rule; and as a remembered layout's
// text. Whatever the input, every record is a M/D/YYYY date and a plain
// decimal, every bad row has a line of the file, and a layout reads back as
// itself.
#include <algorithm>
#include <string_view>

#include "engine/csv_reader.h"
#include "fuzz_support.h"

namespace {

// Empty text does not count as digits, which catches a missing part as in "3//2024".
bool IsDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

void CheckDate(const CString& date) {
    // "3/14/2024" gives 1 and 4, hence month "3", day "14" and year "2024". Without any slash,
    // first + 1 wraps to 0 and the check below reports the date.
    const size_t first = date.find('/'), second = date.find('/', first + 1);
    fuzz::Check(first != std::string::npos && second != std::string::npos, "no M/D/YYYY date: " + date);
    const std::string_view d(date);
    const std::string_view month = d.substr(0, first), day = d.substr(first + 1, second - first - 1),
                           year = d.substr(second + 1);
    // IsDigits comes first so that month[0] and day[0] are read from text that is not empty. The
    // form alone is checked, not the calendar: 13/45/2024 would pass.
    fuzz::Check(IsDigits(month) && IsDigits(day) && IsDigits(year) && year.size() == 4 && month.size() <= 2 &&
                    day.size() <= 2 && month[0] != '0' && day[0] != '0',
                "no M/D/YYYY date: " + date);
}

void CheckAmount(const CString& amount) {
    fuzz::Check(!amount.empty(), "an empty amount");
    std::string_view a(amount);
    if (!a.empty() && a[0] == '-') a.remove_prefix(1);
    const size_t point = a.find('.');
    // Without a point, substr takes the whole text. With one, digits must stand on both sides, so
    // "12." and ".5" fail.
    const bool plain = IsDigits(a.substr(0, point)) && (point == std::string_view::npos || IsDigits(a.substr(point + 1)));
    fuzz::Check(plain, "no plain decimal: " + amount);
    // After the sign, something besides zeros and the point must remain: "-0.01" passes, "-0.00"
    // does not.
    fuzz::Check(amount[0] != '-' || a.find_first_not_of("0.") != std::string_view::npos, "a negative zero: " + amount);
}

void CheckLayoutText(const CCsvLayout& layout) {
    const CString text = layout.Serialize();
    for (unsigned char c : text) fuzz::Check(c > 0x20 && c < 0x7F && c != '"' && c != '\'', "not plain text: " + text);
    CCsvLayout back;
    // The two layouts are compared by their texts, so a field that Serialize leaves out would go
    // unnoticed.
    fuzz::Check(CCsvLayout::Parse(text, back), "a layout does not read back: " + text);
    fuzz::Check(back.Serialize() == text, "a layout reads back otherwise: " + text);
}

void CheckResult(const CCsvResult& result, std::string_view bytes) {
    // An upper bound on the lines: CR and LF both count, so "a", CR LF, "b" gives 3 for two lines.
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                             std::count(bytes.begin(), bytes.end(), '\r')) + 1;
    if (result.Outcome != CCsvOutcome::Read)
        fuzz::Check(result.Records.empty() && result.BadRows.empty(), "records without a decided reading");
    for (const CQifTransaction& record : result.Records) {
        CheckDate(record.Date);
        CheckAmount(record.Amount);
        fuzz::Check(record.GetSplits().empty() && record.Account == "Visa Card", "a record that no CSV row gives");
    }
    int previous = 0;
    for (const CCsvBadRow& bad : result.BadRows) {
        fuzz::Check(bad.Line >= 1 && static_cast<size_t>(bad.Line) <= lines, "a bad row past the file's lines");
        // Strictly rising, so no line may be reported twice either.
        fuzz::Check(bad.Line > previous, "bad rows out of the file's order");
        previous = bad.Line;
    }
    fuzz::Check(result.Samples.size() <= 3, "more than three samples");
    // Checked for each outcome, also when no reading was decided.
    CheckLayoutText(result.Layout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::Bytes(data, size);
    CCsvOptions options;
    options.Account = "Visa Card";
    CheckResult(ReadCsv(bytes, options), bytes);

    CCsvLayout given;
    given.Date = 1, given.Payee = 2, given.Amount = 3, given.Memo = 4;
    options.Layout = &given;
    // Each sign rule is paired with another date order, so two readings cover both settings.
    for (CChargeSign rule : {CChargeSign::Positive, CChargeSign::Negative}) {
        options.Charges = rule;
        options.DateOrder = rule == CChargeSign::Positive ? CDateOrder::DMY : CDateOrder::YMD;
        CheckResult(ReadCsv(bytes, options), bytes);
    }
    CCsvLayout columns;
    columns.Separator = ';';
    columns.Date = 2, columns.Debit = 3, columns.Credit = 4;
    // Charges and DateOrder keep what the loop's last turn set, Negative and YMD, for this reading
    // and the next.
    options.Layout = &columns;
    CheckResult(ReadCsv(bytes, options), bytes);

    CCsvLayout remembered;
    // The same bytes serve twice, as the layout's text and then as the CSV read with it. Input
    // that is no layout skips this part.
    if (CCsvLayout::Parse(bytes, remembered)) {
        CheckLayoutText(remembered);
        options.Layout = &remembered;
        CheckResult(ReadCsv(bytes, options), bytes);
    }
    return 0;
}
