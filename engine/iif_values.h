#pragma once
// The values of a record in the form QuickBooks reads: amounts without "$",
// blanks or thousands commas, four-digit years for Quicken's apostrophe
// dates, and one SPL line per split group, so that every transaction
// balances. Whatever QuickBooks would take amiss is described, for the
// report at the end of a run.
#include <string_view>
#include <vector>

#include "platform/cstring.h"

class CQifTransaction;

// The amount without blanks, without a "$" at its start or right after its
// sign, and without thousands commas that stand every three digits. False
// when that is no plain decimal number; `cleaned` is then the amount as read.
bool CleanIifAmount(const CString& amount, CString& cleaned);

// "M/D'YY" becomes "M/D/20YY" and "M/D'YYYY" "M/D/YYYY"; any other date only
// loses its blanks. Day and month are never swapped. False when the result is
// not number/number/number; `cleaned` is then the date as read.
bool CleanIifDate(const CString& date, CString& cleaned);

// A value as a message names it: its first 40 bytes, then "..." when longer.
CString ShortForReport(const CString& value);
// The same in double quotes.
CString QuotedForReport(const CString& value);
// "1 row", "3 rows": the count and the noun it takes.
CString Counted(long long count, const char* one, const char* many);
// A text said in mid-sentence made the start of one: its first letter upper case.
CString SentenceStart(CString text);

// The amount with its sign turned: a leading "-" goes, a leading "+" becomes
// "-", otherwise "-" is put in front. Blanks before the sign are dropped.
CString TurnSign(const CString& amount);
// The same into `turned`, whose room is reused.
void TurnSignInto(std::string_view amount, CString& turned);

struct CIifSplitLine {
    CString Category;
    CString Memo;
    CString Amount;
};

// What the TRNS and SPL lines of a record carry where they differ from the
// record's own values.
struct CIifRecordValues {
    CString Date;
    CString Amount;
    std::vector<CIifSplitLine> Splits;   // never empty
    CString Problem;                     // the faults, joined by "; "; empty when there is none
};

CIifRecordValues IifRecordValues(const CQifTransaction& record);
// The same into `values`, whose storage is reused.
void IifRecordValues(const CQifTransaction& record, CIifRecordValues& values);
