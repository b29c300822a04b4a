#include "engine/qif_converter.h"

namespace {

// Compares the start of a header value; a shorter value is compared whole.
bool HeaderStartsWith(const CString& value, std::string_view prefix) {
    return std::string_view(value).substr(0, prefix.size()) == prefix;
}

// The split amount of a record without a "$" line: the amount with its sign
// turned. Bank downloads right-align amounts ("T   -140.00"), so the sign is
// looked for after the padding; "-   -140.00" would be no number at all.
CString TurnSign(const CString& amount) {
    CString bare = amount;
    bare.TrimLeft();
    if (!bare.empty() && bare[0] == '-') return bare.Mid(1);
    return "-" + bare;
}

}  // namespace

void CQifConverter::ProcessLine(const CString& line) {
    if (TrimBlanks(line).empty()) return;

    const char kind = line[0];
    CString value = line.Mid(1);
    value.TrimRight();

    CQifTransaction& record = *Record;
    switch (kind) {
    case '!':
        if (HeaderStartsWith(value, "Type:CCard")) {
            SkipSection = false;
        } else if (HeaderStartsWith(value, "Type")) {
            SkipSection = true;
        } else if (HeaderStartsWith(value, "Account")) {
            // Account lists ("!Account" then name/type lines and "^") come
            // before the transaction sections of real exports; their records
            // are not transactions.
            SkipSection = true;
        }
        return;
    case 'D': record.Date = value; return;
    case 'T': record.Amount = value; return;
    case 'P': record.Payee = value; return;
    case 'M': record.Memo = value; return;
    case 'N': record.Number = value; return;
    case 'C': record.Cleared = value; return;
    case 'L': record.Category = value; return;
    case 'A': record.AddAddressLine(value); return;
    case 'S': record.SplitCategory = value; return;
    case 'E': record.SplitMemo = value; return;
    case '$': record.SplitAmount = value; return;
    case '^':
        if (!SkipSection) {
            if (record.SplitAmount.IsEmpty()) record.SplitAmount = TurnSign(record.Amount);
            if (WriteTransaction(record) == WriteResult::Written) ++WrittenCount;
        }
        record.Reset();
        ++ReadCount;
        return;
    default:
        if (!SkipSection) StopOnInvalidInput();
        return;
    }
}

void CQifConverter::StopOnInvalidInput() {
    Reason = kReasonInvalidInput;
    ReportPending = true;
    StopReading = true;
    Result = false;
}
