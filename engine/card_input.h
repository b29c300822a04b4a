#pragma once
// The input file as the run's records, whatever its format. A QIF file is
// read by the run itself, line by line; an OFX/QFX or CSV file is read here,
// whole, once what it leaves open is settled: by the caller's settings (the
// batch converter's options), by a layout the profile remembers, or by the
// user through IInputQuestions.
#include <vector>

#include "engine/csv_layout.h"
#include "engine/input_format.h"
#include "engine/qif_transaction.h"
#include "platform/cstring.h"

// What the caller settled before the file is read.
struct CInputSettings {
    bool formatGiven = false;   // else the format is found from the content
    InputFormat format = InputFormat::Qif;
    CString statement;          // the card statement whose account id ends so
    bool mapGiven = false;      // columns given: they count before a remembered layout
    CCsvLayout map;
    CDateOrder dateOrder = CDateOrder::Undecided;
    CChargeSign charges = CChargeSign::Unknown;
    bool skipBadRows = false;   // rows that do not parse are left out (after they are reported)
};

// One card statement of an OFX file, as the user chooses among them.
struct CStatementChoice {
    CString accountId;   // as written
    CString lastFour;    // its last four characters
    int transactions = 0;
};

// What a CSV file leaves open, for whoever can answer it.
struct CCsvQuestion {
    CString file;                                 // as the user knows it
    std::vector<CString> header;                  // the header row's cells; empty without one
    std::vector<std::vector<CString>> rows;       // the first data rows (or the file's first rows)
    CCsvLayout layout;                            // what was found or remembered so far
    bool columnsOpen = false;                     // no date or no amount column is known
    unsigned dateOrders = 0;                      // bits of CDateOrder the dates fit; 0: known
    bool chargesOpen = false;                     // one amount column and no sign rule
};

// Kinds of a row that does not parse, in words: "the date ... cannot be
// read", "the amount cannot be read", "it has N cells where the header has M".
struct CInputBadRow {
    int line = 0;     // in the file, from 1
    CString what;     // English, lower-case start, no final period
};

class IInputQuestions {
public:
    virtual ~IInputQuestions() = default;
    // The file holds several card statements: sets chosen to the one to
    // convert. False stops the conversion (the implementation said why).
    virtual bool ChooseStatement(const CString& file, const std::vector<CStatementChoice>& statements,
                                 size_t& chosen) = 0;
    // Fills in what the question leaves open (columns from 1, the date
    // order, the sign rule) in layout, which starts as question.layout.
    // False stops the conversion.
    virtual bool CompleteCsvLayout(const CCsvQuestion& question, CCsvLayout& layout) = 0;
    // Rows that do not parse. True converts the others without them; false
    // stops and nothing is written. skipGiven: the caller's settings say to
    // go on (the batch converter's --skip-bad-rows).
    virtual bool GoOnWithoutBadRows(const CString& file, const std::vector<CInputBadRow>& rows, bool skipGiven) = 0;
};

struct CInputRecords {
    InputFormat format = InputFormat::Qif;
    // OFX and CSV: the records in file order, each with its FITID (OFX) and
    // no account; empty for QIF, which the run reads itself.
    std::vector<CQifTransaction> records;
    CString statementId;               // OFX: the account id of the statement converted
    std::vector<CString> bankAccounts; // OFX: account ids of the bank statements passed over
    int pendingLeftOut = 0;            // CSV rows whose date says Pending
    int badRowsLeftOut = 0;            // CSV rows that did not parse, left out by the user's leave
    // CSV: the layout used, and whether the profile should keep it (it
    // needed an answer or a given mapping, and has a header to know it by).
    CCsvLayout layout;
    bool rememberLayout = false;
};

enum class CInputStatus {
    Read,      // records (or a QIF file) ready for the run
    Stopped,   // a question was declined or could not be answered; its implementation said why
    Refused,   // the file cannot be converted; a message said why
};

// Reads the input at path (shownName is how messages name it). Shows its
// own messages for files it refuses. questions may be null: then nothing
// can be asked, and what is open refuses the file.
CInputStatus ReadInputRecords(const CString& path, const CString& shownName, const CInputSettings& settings,
                              IInputQuestions* questions, CInputRecords& input);

// The profile's remembered CSV layouts, in the order they were first kept.
std::vector<CCsvLayout> RememberedCsvLayouts();
// Keeps the layout under its header (replacing one of the same header) in
// one locked save of the profile. False, with the reason, when it could not.
bool RememberCsvLayout(const CCsvLayout& layout, CString& reason);

// "--csv-map date=1,payee=3,amount=4" without the option: fields date, payee,
// amount, debit, credit, memo, number, category with columns from 1. False,
// with a sentence in problem, when the text names an unknown field, a column
// that is no number, a field twice, or no date or no amount.
bool ParseCsvMap(std::string_view text, CCsvLayout& layout, CString& problem);

// Whether this build reads OFX and CSV files.
bool InputFormatAvailable(InputFormat format);
