#include "engine/qif_converter.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/iif_values.h"
#include "engine/record_watcher.h"
#include "lists/quickbooks_lists.h"
#include "platform/format.h"
#include "resolution/association_list.h"

namespace {

// True when the bytes hold a tab or a CR, looked for eight bytes at a time:
// values hardly ever do, and every value of every record is looked at.
bool HoldsTabOrCr(std::string_view value) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    auto holds = [](uint64_t word, char c) {
        const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
        return ((x - kOnes) & ~x & kHighs) != 0;
    };
    size_t i = 0;
    for (; i + 8 <= value.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, value.data() + i, 8);
        if (holds(word, '\t') || holds(word, '\r')) return true;
    }
    for (; i < value.size(); ++i)
        if (value[i] == '\t' || value[i] == '\r') return true;
    return false;
}

// A tab or CR inside a value would split the field or the line, so each
// becomes a space; everything else reaches the file byte for byte.
void AppendField(CString& out, std::string_view value) {
    const size_t start = out.size();
    out.append(value);
    if (!HoldsTabOrCr(value)) return;
    for (auto it = out.begin() + static_cast<std::ptrdiff_t>(start); it != out.end(); ++it)
        if (*it == '\t' || *it == '\r') *it = ' ';
}

}  // namespace

void CQifConverter::WriteHeaderLines() {
    Output.WriteString(kTrnsHeader);
    Output.WriteString(kSplHeader);
    Output.WriteString(kEndTrnsHeader);
}

void CQifConverter::WriteRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account) {
    CIifRecordValues& values = RecordValues;
    IifRecordValues(record, values);

    // One buffer for the lines of every record of the run.
    CString& out = RecordLines;
    out.assign("TRNS\tCREDIT CARD\t");
    const CString* trnsFields[] = {&values.Date,   &record.Account, &vendor,      &record.Category,
                                   &values.Amount, &record.Number,  &record.Memo, &record.Cleared};
    for (const CString* f : trnsFields) {
        AppendField(out, *f);
        out += '\t';
    }
    out += "N";
    for (int i = 0; i < 3; ++i) {
        out += '\t';
        if (i < record.GetAddressCount()) AppendField(out, record.Address[i]);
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
    // A record of huge values should not keep its room for the rest of the
    // run; every value of RecordValues is in the lines too.
    constexpr size_t kKeptRoom = 64 * 1024;
    if (out.capacity() > kKeptRoom) {
        CString().swap(out);
        values = CIifRecordValues();
    }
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
