#include "engine/qif_converter.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/iif_values.h"
#include "engine/qif_lines.h"
#include "engine/record_pipeline.h"
#include "engine/record_watcher.h"
#include "lists/quickbooks_lists.h"
#include "platform/format.h"
#include "resolution/association_list.h"

namespace {

// Tabs between the fields of a TRNS line (15 fields) and of an SPL line (13).
constexpr size_t kTrnsTabs = 14;
constexpr size_t kSplTabs = 12;

struct TabsAndCrs {
    size_t tabs = 0;
    bool cr = false;
};

// Counted eight bytes at a time, exactly: each byte is tested on its own.
TabsAndCrs CountTabsAndCrs(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // The high bit of every byte of x that is zero, and no other bit.
    auto zeroBytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
    TabsAndCrs count;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // One bit at most in each byte, the top one: summed by a multiply,
        // which is cheaper than a population count without its instruction.
        count.tabs += static_cast<size_t>(((zeroBytes(word ^ (kOnes * '\t')) >> 7) * kOnes) >> 56);
        count.cr = count.cr || zeroBytes(word ^ (kOnes * '\r')) != 0;
    }
    for (; i < text.size(); ++i) {
        count.tabs += text[i] == '\t';
        count.cr = count.cr || text[i] == '\r';
    }
    return count;
}

}  // namespace

void CQifConverter::WriteHeaderLines() {
    Output.WriteString(kTrnsHeader);
    Output.WriteString(kSplHeader);
    Output.WriteString(kEndTrnsHeader);
}

void FormatRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account,
                       CIifRecordValues& values, CString& out) {
    IifRecordValues(record, values);

    // Values hardly ever hold a tab or CR: the lines are built as they come,
    // and built again with such bytes mended only when the text holds a CR
    // or more tabs than the fields are apart.
    // The lines' pieces in order, each a value of the record or a fixed part.
    const CString noDocNum;
    auto pieces = [&](auto&& piece) {
        piece("TRNS\tCREDIT CARD\t", false);
        const CString* trnsFields[] = {&values.Date,   &record.Account, &vendor,      &record.Category,
                                       &values.Amount, &record.Number,  &record.Memo, &record.Cleared};
        for (const CString* f : trnsFields) {
            piece(*f, true);
            piece("\t", false);
        }
        piece("N", false);
        for (int i = 0; i < 3; ++i) {
            piece("\t", false);
            if (i < record.GetAddressCount()) piece(record.Address[i], true);
        }
        piece("\t\n", false);
        for (const CIifSplitLine& split : values.Splits) {
            piece("SPL\tCREDIT CARD\t", false);
            const CString* splFields[] = {&values.Date,  &account,  &vendor,     &split.Category,
                                          &split.Amount, &noDocNum, &split.Memo, &record.Cleared};
            for (size_t i = 0; i < std::size(splFields); ++i) {
                if (i > 0) piece("\t", false);
                piece(*splFields[i], true);
            }
            piece("\t\t\t\n", false);
        }
    };
    // Sized first, then copied in one go; a tab or CR inside a value would
    // split the field or the line, so each becomes a space (when `mend`).
    auto build = [&](bool mend) {
        size_t size = 0;
        pieces([&](std::string_view text, bool) { size += text.size(); });
        out.resize(size);
        char* at = out.data();
        pieces([&](std::string_view text, bool value) {
            if (text.empty()) return;
            std::memcpy(at, text.data(), text.size());
            if (mend && value)
                for (char* c = at; c != at + text.size(); ++c)
                    if (*c == '\t' || *c == '\r') *c = ' ';
            at += text.size();
        });
    };
    build(false);
    const TabsAndCrs count = CountTabsAndCrs(out);
    if (count.cr || count.tabs != kTrnsTabs + kSplTabs * values.Splits.size()) build(true);
    out += "ENDTRNS\n";
}

void CQifConverter::WriteRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account) {
    // One buffer for the lines of every record of the run.
    CIifRecordValues& values = RecordValues;
    CString& out = RecordLines;
    FormatRecordLines(record, vendor, account, values, out);
    Output.WriteString(out);
    // A large output then waits little for the fsync that puts it in place.
    constexpr size_t kPushBytes = 8u << 20;
    OutputUnpushed += out.size();
    if (OutputUnpushed >= kPushBytes) {
        OutputUnpushed = 0;
        if (!OutputBehind || OutputBehind->Path() != OutputFile) OutputBehind = std::make_unique<CWriteBehind>(OutputFile);
        OutputBehind->Push();
    }
    if (!values.Problem.IsEmpty()) ReportProblem(record, values.Problem, ReadCount + 1);
    // A record of huge values should not keep its room for the rest of the
    // run (its problem was reported first, whatever the room).
    constexpr size_t kKeptRoom = 64 * 1024;
    if (out.capacity() > kKeptRoom) {
        CString().swap(out);
        values = CIifRecordValues();
    }
}

void CQifConverter::ReportProblem(const CQifTransaction& record, const CString& what, int recordNumber) {
    RecordProblem problem;
    problem.recordNumber = recordNumber;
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
    // Kept by the run, so that their room serves every record.
    CString& payeeText = PayeeText;
    CString& accountText = AccountText;
    CString& vendor = Vendor;
    CString& account = Account;
    // The two look-ups wait for memory at once, not one after the other.
    if (Lists != nullptr && !record.Category.IsEmpty()) Lists->PrefetchAccount(record.Category);
    ResolvePayee(record, payeeText, vendor);
    ResolveAccount(record, accountText, account);

    WriteResult result = WriteResult::Written;
    if (vendor.IsEmpty() || account.IsEmpty()) {
        const CString payeeGuess = BestPayeeGuess(record, payeeText, vendor);
        const CString accountGuess = BestAccountGuess(record, accountText, account, vendor);
        CString chosenPayee;
        CString chosenAccount;
        // Whatever came before the question is written and reported first.
        if (Pipe) Pipe->Drain();
        ++PromptCount;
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

    if (result == WriteResult::Written && !Pipe) {
        WriteRecordLines(record, vendor, account);
        if (Watcher) Watcher->Written(record, ReadCount + 1);
    }
    PayeeAccounts->Add(vendor, account, true);
    // The pipeline takes the names; the strings come back with room to reuse.
    if (result == WriteResult::Written && Pipe) Pipe->Write(vendor, account, ReadCount + 1);
    // A record of huge values should not keep its room for the rest of the run.
    constexpr size_t kKeptRoom = 64 * 1024;
    for (CString* text : {&payeeText, &accountText, &vendor, &account})
        if (text->capacity() > kKeptRoom) CString().swap(*text);
    return result;
}
