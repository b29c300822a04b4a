#pragma once
// The statements of an OFX or QFX file (1.x SGML and 2.x XML), as records
// for the run. libofx parses the file and says which statements and
// transactions it holds; the values are taken from the file's own text, so
// they reach the output as written: the dates, amounts and texts libofx
// hands over are converted (time_t, double, UTF-8, cut to length).
#include <string>
#include <vector>

#include "engine/qif_transaction.h"
#include "platform/cstring.h"

enum class OfxStatementKind { CreditCard, Bank };

// One STMTTRN: the record as the run takes it (no account, no category)
// and the institution's id of the transaction, kept beside it.
struct OfxTransaction {
    CQifTransaction Record{CString()};
    CString Fitid;
};

struct OfxStatement {
    OfxStatementKind Kind = OfxStatementKind::CreditCard;
    CString AccountId;   // ACCTID of CCACCTFROM or BANKACCTFROM, as written
    std::vector<OfxTransaction> Transactions;
};

enum class OfxError {
    None,
    CannotRead,       // the file could not be opened or read
    MissingDtd,       // libofx's DTD files are not installed
    NotOfx,           // nothing in it that libofx reads as OFX
    SignOnError,      // the sign-on response carries an error status
    NoStatement,      // no bank or card statement
    NoTransactions,   // statements, but no STMTTRN in any of them
    Unmatched,        // libofx and the file's text disagree on the transactions
};

class COfxReader {
public:
    // Reads the whole file; false when it gives no record (see Error()).
    bool Read(const std::string& path);

    bool HasError() const { return Error_ != OfxError::None; }
    OfxError Error() const { return Error_; }
    // What was found, in words: a status code and its message, counts.
    const CString& ErrorDetail() const { return Detail_; }
    // Card and bank statements in file order; empty after an error.
    const std::vector<OfxStatement>& Statements() const { return Statements_; }

private:
    bool Fail(OfxError error, CString detail);

    OfxError Error_ = OfxError::None;
    CString Detail_;
    std::vector<OfxStatement> Statements_;
};

// The folder of libofx's DTD files on this machine, or empty when none is.
CString FindOfxDtdFolder();
