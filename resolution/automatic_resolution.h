#pragma once
// Resolving without asking: a payee to a vendor and a category to an
// account, by exact match in the lists, then through the remembered
// associations; and the best guesses for a question. Texts in, names out;
// the lists and stores are borrowed and may be null.
#include "platform/cstring.h"

class CQuickBooksLists;
class CAssociationList;

// Sets text to what an account is resolved from: the category, or without
// one the memo with its digits left out.
void SetAccountText(const CString& category, const CString& memo, CString& text);

// The vendor for the payee text, in the export file's spelling; empty when
// neither the list nor a remembered payee names one.
CString ResolveVendor(const CQuickBooksLists* lists, const CAssociationList* payeeGuesses, const CString& payeeText);
// The same for the account text and the remembered accounts.
CString ResolveAccountName(const CQuickBooksLists* lists, const CAssociationList* accountGuesses,
                           const CString& accountText);
// Both into a string whose room is reused, for a run that resolves every record.
void ResolveVendor(const CQuickBooksLists* lists, const CAssociationList* payeeGuesses, const CString& payeeText,
                   CString& vendor);
void ResolveAccountName(const CQuickBooksLists* lists, const CAssociationList* accountGuesses,
                        const CString& accountText, CString& account);

// What the question preselects: the resolved name, else the lists' guess,
// else the text itself (for an account, the account last written with the
// vendor before that).
CString BestVendorGuess(const CQuickBooksLists* lists, const CString& payeeText, const CString& vendor);
CString BestAccountNameGuess(const CQuickBooksLists* lists, const CAssociationList* payeeAccounts,
                             const CString& accountText, const CString& account, const CString& vendor);
