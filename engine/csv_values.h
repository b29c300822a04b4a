#pragma once
// Dates and amounts of a card issuer's CSV export, as the issuers write them,
// turned into the forms a QIF card record carries: a date M/D/YYYY and a
// plain decimal amount.
#include <string_view>

#include "platform/cstring.h"

// The order of the numbers of a numeric date. As bits, so that a set of
// orders that fit a value is one number.
enum class CDateOrder : unsigned { Undecided = 0, MDY = 1, DMY = 2, YMD = 4 };
constexpr unsigned kAllDateOrders = 7;

// "mdy", "dmy", "ymd"; anything else gives Undecided.
CDateOrder DateOrderFromText(std::string_view text);
const char* DateOrderText(CDateOrder order);

// A date cell taken apart, before the order of its numbers is known.
struct CCsvDate {
    int Parts[3] = {0, 0, 0};
    int Digits[3] = {0, 0, 0};
    // With a month name the order is fixed by the name: Parts are then day,
    // month, year.
    bool Named = false;
};

// False when the text is no date in any order.
bool SplitCsvDate(std::string_view text, CCsvDate& date);
// The orders under which the date is a real day (all of them for a named date).
unsigned DateOrdersFitting(const CCsvDate& date);
// M/D/YYYY, two-digit years as 20YY; false when the order does not fit.
bool FormatCsvDate(const CCsvDate& date, CDateOrder order, CString& text);

enum class CDecimalMark { Point, Comma };

// +1 when the cell shows a decimal comma, -1 a decimal point, 0 when it
// shows neither (no separator, or one that may be a thousands separator).
int DecimalMarkEvidence(std::string_view text);

// A marker after the number (or in the column after it): CR is a credit to
// the card, DR a charge.
enum class CAmountMarker { None, Credit, Debit };

CAmountMarker MarkerFromText(std::string_view text);

struct CCsvAmount {
    bool Negative = false;   // the sign as written: "-", or parentheses
    CString Plain;           // the value without sign, "1234.56"
    CAmountMarker Marker = CAmountMarker::None;
    bool IsZero() const;
};

// Currency signs ($, £ and € in UTF-8 and Windows-1252), a leading "+",
// thousands separators, the decimal mark given, a CR/DR marker after the
// number. False when the text is no amount.
bool ParseCsvAmount(std::string_view text, CDecimalMark mark, CCsvAmount& amount);

// The plain decimal with a "-" when negative; zero has no sign.
CString SignedAmount(const CCsvAmount& amount, bool negative);

// Without blanks (space, tab, CR, LF, NBSP as Windows-1252 or UTF-8) at both ends.
std::string_view TrimCsvBlanks(std::string_view text);
