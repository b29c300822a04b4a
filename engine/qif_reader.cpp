#include "engine/qif_converter.h"

#include <algorithm>

#include "engine/qif_lines.h"
#include "lists/quickbooks_lists.h"

namespace {

// Compares the start of a header value; a shorter value is compared whole.
bool HeaderStartsWith(std::string_view value, std::string_view prefix) { return value.substr(0, prefix.size()) == prefix; }

}  // namespace

QifLine ReadQifLine(std::string_view line, CQifTransaction& record, bool& skipSection, std::string_view& sectionType) {
    // A view until the value reaches its field, which keeps its storage from
    // record to record: a line is copied once and, after the first records,
    // costs no allocation.
    sectionType = std::string_view();
    size_t end = line.size();
    while (end > 0 && IsBlankChar(line[end - 1])) --end;
    if (end == 0) return QifLine::Blank;
    const size_t last = end - 1;

    const char kind = line[0];
    const std::string_view value = last >= 1 ? line.substr(1, last) : std::string_view();

    switch (kind) {
    case '!':
        if (HeaderStartsWith(value, "Type")) sectionType = value;
        if (HeaderStartsWith(value, "Type:CCard")) {
            skipSection = false;
        } else if (HeaderStartsWith(value, "Type")) {
            skipSection = true;
        } else if (HeaderStartsWith(value, "Account")) {
            // Account lists ("!Account" then name/type lines and "^") come
            // before the transaction sections of real exports; their records
            // are not transactions.
            skipSection = true;
        }
        return QifLine::Header;
    case 'D': record.Date.assign(value); return QifLine::Value;
    case 'T': record.Amount.assign(value); return QifLine::Value;
    case 'P': record.Payee.assign(value); return QifLine::Value;
    case 'M': record.Memo.assign(value); return QifLine::Value;
    case 'N': record.Number.assign(value); return QifLine::Value;
    case 'C': record.Cleared.assign(value); return QifLine::Value;
    case 'L': record.Category.assign(value); return QifLine::Value;
    case 'A': record.AddAddressLine(value); return QifLine::Value;
    case 'S': record.AddSplitCategory(value); return QifLine::Value;
    case 'E': record.AddSplitMemo(value); return QifLine::Value;
    case '$': record.AddSplitAmount(value); return QifLine::Value;
    case '^': return QifLine::RecordEnd;
    default: return skipSection ? QifLine::Value : QifLine::Invalid;
    }
}

void NoteSectionTypeIn(std::vector<CString>& types, std::string_view value) {
    // A file may hold any number of odd headers; the end-of-run report needs a few.
    constexpr size_t kMaxSectionTypes = 64;
    if (types.size() >= kMaxSectionTypes) return;
    if (std::find(types.begin(), types.end(), value) == types.end()) types.emplace_back(value);
}

void CQifConverter::ProcessLine(std::string_view line) {
    std::string_view sectionType;
    switch (ReadQifLine(line, *Record, SkipSection, sectionType)) {
    case QifLine::Header:
        if (!sectionType.empty()) NoteSectionTypeIn(SectionTypes, sectionType);
        return;
    case QifLine::Value:
        // The vendor's slot is on its way while the record's other lines are read.
        if (line[0] == 'P' && Lists != nullptr && !Scanning) Lists->PrefetchVendor(Record->Payee);
        return;
    case QifLine::RecordEnd: EndRecord(); return;
    case QifLine::Invalid: StopOnInvalidInput(); return;
    case QifLine::Blank: return;
    }
}

void CQifConverter::EndRecord() {
    TakeRecord(*Record, SkipSection);
    Record->Reset();
}

void CQifConverter::TakeRecord(CQifTransaction& record, bool skipped) {
    if (!skipped) {
        ++CreditCardRecordCount;
        if (WriteTransaction(record) == WriteResult::Written) ++WrittenCount;
    }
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

