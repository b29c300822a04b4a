#include "engine/qif_converter.h"

#include <algorithm>

namespace {

// Compares the start of a header value; a shorter value is compared whole.
bool HeaderStartsWith(const CString& value, std::string_view prefix) {
    return std::string_view(value).substr(0, prefix.size()) == prefix;
}

}  // namespace

void CQifConverter::ProcessLine(const CString& line) {
    // Views until the value is taken: a line of any length is copied once.
    const std::string_view text(line);
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    if (last == std::string_view::npos) return;

    const char kind = line[0];
    CString value(last >= 1 ? text.substr(1, last) : std::string_view());

    CQifTransaction& record = *Record;
    switch (kind) {
    case '!':
        if (HeaderStartsWith(value, "Type")) NoteSectionType(value);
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
    case 'D': record.Date = std::move(value); return;
    case 'T': record.Amount = std::move(value); return;
    case 'P': record.Payee = std::move(value); return;
    case 'M': record.Memo = std::move(value); return;
    case 'N': record.Number = std::move(value); return;
    case 'C': record.Cleared = std::move(value); return;
    case 'L': record.Category = std::move(value); return;
    case 'A': record.AddAddressLine(value); return;
    case 'S': record.AddSplitCategory(value); return;
    case 'E': record.AddSplitMemo(value); return;
    case '$': record.AddSplitAmount(value); return;
    case '^':
        if (!SkipSection) {
            ++CreditCardRecordCount;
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

void CQifConverter::NoteSectionType(const CString& value) {
    // A file may hold any number of odd headers; the end-of-run report needs a few.
    if (SectionTypes.size() >= kMaxSectionTypes) return;
    if (std::find(SectionTypes.begin(), SectionTypes.end(), value) == SectionTypes.end()) SectionTypes.push_back(value);
}
