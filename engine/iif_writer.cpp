#include "engine/qif_converter.h"

#include <iterator>

#include "engine/iif_values.h"
#include "engine/record_watcher.h"
#include "lists/quickbooks_lists.h"
#include "platform/format.h"
#include "resolution/association_list.h"

namespace {

// A tab or CR inside a value would split the field or the line, so each
// becomes a space; everything else reaches the file byte for byte.
void AppendField(CString& out, const CString& value) {
    for (char c : value) out += (c == '\t' || c == '\r') ? ' ' : c;
}

}  // namespace

void CQifConverter::WriteHeaderLines() {
    Output.WriteString(kTrnsHeader);
    Output.WriteString(kSplHeader);
    Output.WriteString(kEndTrnsHeader);
}

void CQifConverter::WriteRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account) {
    const CIifRecordValues values = IifRecordValues(record);

    CString out = "TRNS\tCREDIT CARD\t";
    const CString* trnsFields[] = {&values.Date,   &record.Account, &vendor,      &record.Category,
                                   &values.Amount, &record.Number,  &record.Memo, &record.Cleared};
    for (const CString* f : trnsFields) {
        AppendField(out, *f);
        out += '\t';
    }
    out += "N";
    for (int i = 0; i < 3; ++i) {
        out += '\t';
        AppendField(out, record.GetAddressLine(i));
    }
    out += "\t\n";

    const CString noDocNum;
    for (const CIifSplitLine& split : values.Splits) {
        out += "SPL\tCREDIT CARD\t";
        const CString* splFields[] = {&values.Date,  &account,  &vendor,     &split.Category,
                                      &split.Amount, &noDocNum, &split.Memo, &record.Cleared};
        for (size_t i = 0; i < std::size(splFields); ++i) {
            if (i > 0) out += '\t';
            AppendField(out, *splFields[i]);
        }
        out += "\t\t\t\n";
    }
    out += "ENDTRNS\n";
    Output.WriteString(out);
    if (!values.Problem.IsEmpty()) ReportProblem(record, values.Problem);
}

void CQifConverter::ReportProblem(const CQifTransaction& record, const CString& what) {
    RecordProblem problem;
    problem.recordNumber = ReadCount + 1;
    problem.date = ShortForReport(record.Date);
    problem.total = ShortForReport(record.Amount);
    problem.what = what;
    if (ProblemCount == 0) FirstProblem = problem;
    ++ProblemCount;
    if (ProblemReport) ProblemReport(problem);
}

void CQifConverter::ResetRecordReports() {
    ProblemCount = 0;
    FirstProblem = RecordProblem();
    CreditCardRecordCount = 0;
    SectionTypes.clear();
}

CQifConverter::WriteResult CQifConverter::WriteTransaction(CQifTransaction& record) {
    if (Watcher && WatcherTakes(record)) return WriteResult::LeftOut;
    CString payeeText;
    CString accountText;
    CString vendor = ResolvePayee(record, payeeText);
    CString account = ResolveAccount(record, accountText);

    WriteResult result = WriteResult::Written;
    if (vendor.IsEmpty() || account.IsEmpty()) {
        const CString payeeGuess = BestPayeeGuess(record, payeeText, vendor);
        const CString accountGuess = BestAccountGuess(record, accountText, account, vendor);
        CString chosenPayee;
        CString chosenAccount;
        if (!PromptForNames(record, payeeGuess, accountGuess, chosenPayee, chosenAccount)) {
            ReportPending = true;
            StopReading = true;
            Result = false;
            Reason = kReasonCancelled;
            vendor.Empty();
            account.Empty();
            result = WriteResult::Cancelled;
        } else if (chosenPayee.IsEmpty() || chosenAccount.IsEmpty()) {
            ReportPending = true;
            ++IgnoredCount;
            Reason = FormatMessageText(kReasonIgnoredFormat, {static_cast<long long>(IgnoredCount)});
            vendor = chosenPayee;
            account = chosenAccount;
            result = WriteResult::Ignored;
        } else {
            if (AssociateAccount && !EqualsNoCaseAZ(accountText, chosenAccount))
                AccountGuesses->Add(accountText, chosenAccount, false);
            if (AssociatePayee && !EqualsNoCaseAZ(payeeText, chosenPayee))
                PayeeGuesses->Add(payeeText, chosenPayee, false);
            vendor = chosenPayee;
            account = chosenAccount;
        }
    }

    if (result == WriteResult::Written) {
        WriteRecordLines(record, vendor, account);
        if (Watcher) Watcher->Written(record, ReadCount + 1);
    }
    PayeeAccounts->Add(vendor, account, true);
    return result;
}
