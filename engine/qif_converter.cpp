/*
 * Takes the settings of a conversion run. Paths and the account name are copied, but only the
 * addresses of the lists are kept, so those must outlive their use here. A record exists from
 * construction, before any run.
 */
#include "engine/qif_converter.h"

CQifConverter::CQifConverter() : Record(std::make_unique<CQifTransaction>(CString())) {}

CQifConverter::~CQifConverter() = default;

void CQifConverter::SetInputFile(const CString& path) { InputFile = path; }

void CQifConverter::SetOutputFile(const CString& path) { OutputFile = path; }

void CQifConverter::SetCreditCardAccount(const CString& name) { CreditCardAccount = name; }

void CQifConverter::SetQuickBooksLists(CQuickBooksLists& lists) { Lists = &lists; }

void CQifConverter::SetAssociationLists(CAssociationList& autoAccount, CAssociationList& autoPayee,
                                        CAssociationList& autoAssocation) {
    AccountGuesses = &autoAccount;
    PayeeGuesses = &autoPayee;
    PayeeAccounts = &autoAssocation;
}
