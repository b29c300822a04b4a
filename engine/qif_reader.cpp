#include "engine/qif_converter.h"

#include <algorithm>

#include "lists/quickbooks_lists.h"

namespace {

// Compares the start of a header value; a shorter value is compared whole.
bool HeaderStartsWith(std::string_view value, std::string_view prefix) { return value.substr(0, prefix.size()) == prefix; }

}  // namespace

void CQifConverter::ProcessLine(std::string_view line) {
    // A view until the value reaches its field, which keeps its storage from
    // record to record: a line is copied once and, after the first records,
    // costs no allocation.
    size_t end = line.size();
    while (end > 0 && IsBlankChar(line[end - 1])) --end;
    if (end == 0) return;
    const size_t last = end - 1;

    const char kind = line[0];
    const std::string_view value = last >= 1 ? line.substr(1, last) : std::string_view();

    CQifTransaction& record = *Record;
    switch (kind) {
    case '!':
        if (HeaderStartsWith(value, "Type")) NoteSectionType(CString(value));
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
    case 'D': record.Date.assign(value); return;
    case 'T': record.Amount.assign(value); return;
    case 'P':
        record.Payee.assign(value);
        // The vendor's slot is on its way while the record's other lines are read.
        if (Lists != nullptr && !Scanning) Lists->PrefetchVendor(record.Payee);
        return;
    case 'M': record.Memo.assign(value); return;
    case 'N': record.Number.assign(value); return;
    case 'C': record.Cleared.assign(value); return;
    case 'L': record.Category.assign(value); return;
    case 'A': record.AddAddressLine(value); return;
    case 'S': record.AddSplitCategory(value); return;
    case 'E': record.AddSplitMemo(value); return;
    case '$': record.AddSplitAmount(value); return;
    case '^': EndRecord(); return;
    default:
        if (!SkipSection) StopOnInvalidInput();
        return;
    }
}

void CQifConverter::EndRecord() {
    CQifTransaction& record = *Record;
    if (!SkipSection) {
        ++CreditCardRecordCount;
        if (WriteTransaction(record) == WriteResult::Written) ++WrittenCount;
    }
    record.Reset();
    ++ReadCount;
}

void CQifConverter::EndInputRecord(const CQifTransaction& read) {
    // The record as the QIF reader would have filled it, with the run's card.
    *Record = read;
    Record->Account = CreditCardAccount;
    EndRecord();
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
