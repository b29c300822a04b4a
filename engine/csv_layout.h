#pragma once
// The layout of one issuer's CSV export: its separator, its header line and
// which column holds what. Found from the header's names or given by the
// user, and kept as one line of text (a profile value) for the next file.
#include <string_view>
#include <vector>

#include "engine/csv_values.h"
#include "platform/cstring.h"

// How an issuer shows a charge in a single amount column.
enum class CChargeSign { Unknown, Positive, Negative };

struct CCsvLayout {
    // ',', ';' or '\t'; 0 when it is to be found from the file.
    char Separator = 0;
    // The cells of the header row; empty for a file without one.
    std::vector<CString> Header;
    // Columns counted from 1, as a spreadsheet shows them; 0 for none.
    int Date = 0;
    int Payee = 0;
    int Amount = 0;
    int Debit = 0;
    int Credit = 0;
    int Memo = 0;
    int Number = 0;
    int Category = 0;
    // The answers of the user, kept with the layout they were given for.
    CDateOrder DateOrder = CDateOrder::Undecided;
    CChargeSign Charges = CChargeSign::Unknown;

    bool HasDebitCredit() const { return Debit > 0 && Credit > 0; }
    // A date and an amount, or both a debit and a credit column.
    bool IsComplete() const { return Date > 0 && (Amount > 0 || HasDebitCredit()); }
    // The highest column the mapping uses.
    int LastColumn() const;

    // One line without CR, LF, blanks or quotes, so it survives an INI value:
    // "csv1;sep=2C;date=1;...;header=Date,Amount" with every byte of a header
    // cell outside letters, digits and "-._" written as %XX.
    CString Serialize() const;
    // False when the text is no layout.
    static bool Parse(std::string_view text, CCsvLayout& layout);
};

// Columns mapped from the names in a header row, case-insensitive; the
// first name of a field's list that a cell holds wins. A layout that is not
// complete when no date or amount column is named.
CCsvLayout LayoutFromHeader(const std::vector<CString>& cells);

// The header cells compared as names: blanks at the ends and letter case aside.
bool SameHeader(const std::vector<CString>& a, const std::vector<CString>& b);
