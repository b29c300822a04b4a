#pragma once
// How an input would resolve, before it is converted: every distinct payee
// and account text with its count, the name it resolves to and how, worked
// out by the run's own reader and resolution, the selection dialog's own
// preselection, and the ledger of converted transactions. Nothing is asked,
// written, learned or recorded.
#include <vector>

#include "engine/card_input.h"
#include "platform/cstring.h"

class CQuickBooksLists;
class CAssociationList;

enum class ResolutionHow {
    Exact,        // the text is a name of the list
    Remembered,   // a remembered best guess names it
    Guess,        // a question, with this best guess preselected
    Ask,          // a question without a guess: the user must choose
};

struct CResolutionRow {
    CString text;   // as the conversion takes it from the record
    int count = 0;
    CString name;   // as the export file spells it; empty for Ask
    ResolutionHow how = ResolutionHow::Ask;
};

struct CResolutionReport {
    std::vector<CResolutionRow> payees;       // in the order the file first names them
    std::vector<CResolutionRow> categories;   // the category, or the memo without digits
    int transactions = 0;       // credit-card records
    int withoutQuestion = 0;    // both names known
    int bothGuessed = 0;        // a question with a best guess in both lists
    int needChoice = 0;         // a question without a guess for one name or both
    int firstQuestion = 0;      // record number of the first question; 0 when none
    bool duplicatesKnown = false;
    long long duplicates = 0;   // transactions the ledger already holds
    CString ledgerProblem;      // why the duplicates are not known
};

struct CResolutionReportInputs {
    CString inputFile;
    CString creditCardAccount;    // as the export file spells it
    CQuickBooksLists* lists = nullptr;           // loaded
    CAssociationList* autoAccount = nullptr;     // borrowed; the caller
    CAssociationList* autoPayee = nullptr;       // discards what the report
    CAssociationList* autoAssociation = nullptr; // adds to them
    // A question with both guesses is written with them (--unresolved guess),
    // so the run learns that pair as it goes on.
    bool guessesWritten = false;
    CString ledgerPath;
    // How an OFX or CSV input is read, and who answers what it leaves open.
    CInputSettings input;
    IInputQuestions* inputQuestions = nullptr;
};

// False, with the run's own message shown, when the input cannot be read or
// holds a line that stops a conversion, or (OFX, CSV) a question about it
// was declined.
bool BuildResolutionReport(const CResolutionReportInputs& inputs, CResolutionReport& report);

// "exact", "remembered", "guess", and for Ask "would ask" when the run asks,
// else "unresolved".
const char* ResolutionHowName(ResolutionHow how, bool runAsks);
