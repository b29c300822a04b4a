// The run's name resolution: its record and options handed, as texts, lists
// and stores, to resolution/.
#include <string>

#include "engine/iif_values.h"
#include "engine/qif_converter.h"
#include "resolution/automatic_resolution.h"

// Returns the vendor, empty when none was found, and hands back the text looked up through
// payeeText.
CString CQifConverter::ResolvePayee(const CQifTransaction& record, CString& payeeText) const {
    CString vendor;
    ResolvePayee(record, payeeText, vendor);
    return vendor;
}

CString CQifConverter::ResolveAccount(const CQifTransaction& record, CString& accountText) const {
    CString account;
    ResolveAccount(record, accountText, account);
    return account;
}

void CQifConverter::ResolvePayee(const CQifTransaction& record, CString& payeeText, CString& vendor) const {
    payeeText = record.Payee;
    ResolveVendor(Lists, PayeeGuesses, payeeText, vendor);
}

// Unlike the payee, the text looked up is not one field of the record: it is made from category
// and memo, and the caller gets it back to show or count.
void CQifConverter::ResolveAccount(const CQifTransaction& record, CString& accountText, CString& account) const {
    SetAccountText(record.Category, record.Memo, accountText);
    ResolveAccountName(Lists, AccountGuesses, accountText, account);
}

// The record goes unused: the guess rests on the text, the lists and the vendor resolved so far.
CString CQifConverter::BestPayeeGuess(const CQifTransaction&, const CString& payeeText, const CString& vendor) const {
    return BestVendorGuess(Lists, payeeText, vendor);
}

// Takes the vendor too, for the accounts remembered by payee, so the payee has to be resolved
// first.
CString CQifConverter::BestAccountGuess(const CQifTransaction&, const CString& accountText, const CString& account,
                                        const CString& vendor) const {
    return BestAccountNameGuess(Lists, PayeeAccounts, accountText, account, vendor);
}

CRecordTexts RecordTextsOf(const CQifTransaction& t) {
    CRecordTexts texts;
    texts.account = t.Account;
    texts.address1 = t.GetAddressLine(0);
    texts.address2 = t.GetAddressLine(1);
    texts.address3 = t.GetAddressLine(2);
    texts.amount = t.Amount;
    texts.category = t.Category;
    texts.cleared = t.Cleared;
    texts.date = t.Date;
    texts.memo = t.Memo;
    texts.number = t.Number;
    texts.payee = t.Payee;
    // The first SPL line as the writer will put it; the amount above stays as read.
    const CIifRecordValues values = IifRecordValues(t);
    // A reference into `values`, which must therefore stay alive to the end, and front() needs at
    // least one split. A record with three splits gives the texts of its first and a splitCount of
    // 3.
    const CIifSplitLine& first = values.Splits.front();
    texts.splitCategory = first.Category;
    texts.splitMemo = first.Memo;
    texts.splitAmount = first.Amount;
    texts.splitCount = values.Splits.size();
    return texts;
}

// Both the real prompt and the report's preselection build their question here, so a change
// reaches the two alike.
CNameQuestion CQifConverter::NameQuestion(const CQifTransaction& record, const CString& payeeGuess,
                                          const CString& accountGuess) const {
    CNameQuestion question;
    question.record = RecordTextsOf(record);
    question.payeeGuess = payeeGuess;
    question.accountGuess = accountGuess;
    // Filled by position: the order must match the fields PromptForNames reads back, payee,
    // account, then expense only.
    question.options = {AssociatePayee, AssociateAccount, ShowExpenseOnly};
    question.readCount = ReadCount;
    question.totalCount = TotalCount;
    question.lists = Lists;
    question.accountGuesses = AccountGuesses;
    question.payeeGuesses = PayeeGuesses;
    question.payeeAccounts = PayeeAccounts;
    return question;
}

bool CQifConverter::PromptForNames(const CQifTransaction& record, const CString& payeeGuess,
                                   const CString& accountGuess, CString& chosenPayee, CString& chosenAccount) {
    CPromptOptions options;
    // A declined question returns before the options are copied, so the run keeps its earlier
    // settings.
    if (!AskForNames(NameQuestion(record, payeeGuess, accountGuess), options, chosenPayee, chosenAccount))
        return false;
    // Kept in the run, so that the next question opens with the choices made in this one.
    AssociatePayee = options.associatePayee;
    AssociateAccount = options.associateAccount;
    ShowExpenseOnly = options.showExpenseOnly;
    return true;
}
