#pragma once
// A card issuer's CSV export read into the records a QIF card section gives:
// date M/D/YYYY, amount with the QIF card sign (a charge is negative), payee,
// memo, number and category as the file's own bytes; no splits.
//
// The whole file is read at once: the order of day and month, the decimal
// mark and the header are decided over all of its rows.
#include <string_view>
#include <vector>

#include "engine/csv_layout.h"
#include "engine/qif_transaction.h"

struct CCsvOptions {
    // The credit-card account the records carry, as the QIF reader's do.
    CString Account;
    // A remembered or given layout; null: found from the header's names.
    const CCsvLayout* Layout = nullptr;
    // The answers for what the file leaves open; they count before the
    // layout's own. The file's values decide the date order when they can.
    CDateOrder DateOrder = CDateOrder::Undecided;
    CChargeSign Charges = CChargeSign::Unknown;
};

enum class CCsvOutcome {
    Read,        // records and bad rows below
    NoColumns,   // no header with known names, and no mapping given
    Undecided,   // the date order or the sign rule is open: nothing read
};

enum class CCsvFault {
    BadDate,        // the date cell is no date in the file's order
    BadAmount,      // no amount, or a debit and a credit both
    ColumnCount,    // fewer cells than the header, or text past its last column
    UnclosedQuote,  // a quoted field runs to the end of the file
};

struct CCsvBadRow {
    int Line = 0;        // the line the row starts on, from 1
    CCsvFault Fault = CCsvFault::BadDate;
    CString Text;        // the cell that did not parse, when one did not
};

struct CCsvResult {
    CCsvOutcome Outcome = CCsvOutcome::NoColumns;
    // What was found and used: separator, header, columns, and the date order
    // and sign rule when they are known; what the profile would remember.
    CCsvLayout Layout;
    std::vector<CQifTransaction> Records;
    std::vector<CCsvBadRow> BadRows;
    int PendingCount = 0;   // rows left out because their date says Pending
    // When the dates fit more than one order: the orders they fit (bits of
    // CDateOrder), 0 when the order is known.
    unsigned DateOrders = 0;
    // One amount column, some amounts without a CR/DR marker, and no sign rule.
    bool ChargesOpen = false;
    // The cells of the first three data rows, for a question about them.
    std::vector<std::vector<CString>> Samples;
};

CCsvResult ReadCsv(std::string_view bytes, const CCsvOptions& options);

// One row as the file holds it.
struct CCsvRow {
    int Line = 0;
    std::vector<CString> Cells;
};

// The rows of the file with this separator (RFC 4180 quoting, a UTF-8 BOM
// skipped, blank lines passed over). A quoted field left open at the end
// gives its row's line in unclosedLine, else 0. False when reading failed
// for want of memory.
bool ReadCsvRows(std::string_view bytes, char separator, std::vector<CCsvRow>& rows, int& unclosedLine);

// Comma, semicolon or tab: the one that splits most rows of the file's start
// into the same number of cells; comma when none does.
char DetectCsvSeparator(std::string_view bytes);
