#pragma once
// Asking the user for the names of one record. resolution/ says what is
// asked and what comes back; whoever asks (the selection dialog of ui/)
// implements INameChooser and is installed at start.
#include "platform/cstring.h"

class CQuickBooksLists;
class CAssociationList;

// The values of the record in question, as texts to show.
struct CRecordTexts {
    CString account, address1, address2, address3, amount, category, cleared, date, memo, number, payee;
    // The first split line as the writer will put it, and how many there are.
    CString splitCategory, splitMemo, splitAmount;
    size_t splitCount = 1;
};

// The options a question carries and its answer may change.
struct CPromptOptions {
    bool associatePayee = false;
    bool associateAccount = false;
    bool showExpenseOnly = true;
};

struct CNameQuestion {
    CRecordTexts record;
    CString payeeGuess;
    CString accountGuess;
    CPromptOptions options;
    int readCount = 0;    // how far the run has come
    int totalCount = 0;
    CQuickBooksLists* lists = nullptr;            // borrowed, all four
    CAssociationList* accountGuesses = nullptr;
    CAssociationList* payeeGuesses = nullptr;
    CAssociationList* payeeAccounts = nullptr;
};

struct CNameAnswer {
    CString payee;     // as the lists show them; both empty for Ignore
    CString account;
    CPromptOptions options;
};

class INameChooser {
public:
    virtual ~INameChooser() = default;
    // False when the user cancelled (the answer is left alone).
    virtual bool Choose(const CNameQuestion& question, CNameAnswer& answer) = 0;
    // What it would preselect for the question, asking nobody and learning nothing.
    virtual void Preselect(const CNameQuestion& question, CString& payee, CString& account) = 0;
};

void SetNameChooser(INameChooser* chooser);
INameChooser* GetNameChooser();

// Asks the installed chooser. False when the user cancelled, or when no
// chooser is installed; otherwise the options follow the answer and the
// chosen names are spelled as the export file spells them (empty after Ignore).
bool AskForNames(const CNameQuestion& question, CPromptOptions& options, CString& chosenPayee,
                 CString& chosenAccount);
