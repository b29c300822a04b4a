#include "engine/ofx_reader.h"

#include <libofx/libofx.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/file_io.h"

#ifndef VELTRANE_OFX_DTD_DIR
#define VELTRANE_OFX_DTD_DIR ""
#endif

namespace {

// A statement is a few hundred kilobytes; this is far past any.
constexpr size_t kMaxOfxFileBytes = 64u << 20;
// Deeper than any OFX aggregate nests; past it, tags nest no further.
constexpr size_t kMaxDepth = 256;

// ---- the file's own text -----------------------------------------------------------

std::string_view TrimOfx(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// The five XML entities and character references below 128 stand for one
// byte in every charset; anything else, a bare "&" among them ("K&L
// Wines" in SGML files), stays as written.
CString DecodeEntities(std::string_view s) {
    CString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i + 1);
        const std::string_view name = semi == std::string_view::npos ? std::string_view() : s.substr(i + 1, semi - i - 1);
        char byte = 0;
        if (name == "amp") byte = '&';
        else if (name == "lt") byte = '<';
        else if (name == "gt") byte = '>';
        else if (name == "quot") byte = '"';
        else if (name == "apos") byte = '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && value > 0 && value < 128)
                byte = static_cast<char>(value);
        }
        if (byte == 0) {
            out += '&';
            continue;
        }
        out += byte;
        i = semi;
    }
    return out;
}

// One STMTTRN as written. Of a repeated element the last counts, as in libofx.
struct TextTransaction {
    CString DtPosted, TrnAmt, Fitid, Name, PayeeName, Memo, CheckNum, RefNum;
};

struct TextStatement {
    OfxStatementKind Kind = OfxStatementKind::CreditCard;
    CString AccountId;
    std::vector<TextTransaction> Transactions;
};

// Elements that hold a value, also when it is empty ("<MEMO>" straight
// before the next tag in SGML, where leaves have no end tag).
bool IsValueElement(std::string_view name) {
    static constexpr std::string_view kValues[] = {
        "ACCTID", "BANKID", "BRANCHID", "ACCTTYPE", "ACCTKEY", "DTPOSTED", "DTUSER", "DTAVAIL", "TRNAMT", "FITID",
        "CORRECTFITID", "CORRECTACTION", "SRVRTID", "CHECKNUM", "REFNUM", "SIC", "PAYEEID", "NAME", "EXTDNAME",
        "MEMO", "TRNTYPE", "CURDEF", "DTSTART", "DTEND", "BALAMT", "DTASOF", "CODE", "SEVERITY", "MESSAGE",
        "TRNUID", "INV401KSOURCE", "ADDR1", "ADDR2", "ADDR3", "CITY", "STATE", "POSTALCODE", "COUNTRY", "PHONE",
        "CURRATE", "CURSYM", "MKTGINFO"};
    for (std::string_view v : kValues)
        if (name == v) return true;
    return false;
}

// The aggregates a value may belong to. An element that is neither these
// nor a value element (an institution's own "<INTU.XYZ>" left empty) is
// passed over when the owner of a value is looked for.
bool IsKnownAggregate(std::string_view name) {
    static constexpr std::string_view kAggregates[] = {
        "OFX", "SIGNONMSGSRSV1", "SONRS", "STATUS", "FI", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS",
        "CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS", "INVSTMTMSGSRSV1", "INVSTMTTRNRS", "INVSTMTRS",
        "BANKACCTFROM", "CCACCTFROM", "INVACCTFROM", "BANKACCTTO", "CCACCTTO", "BANKTRANLIST", "BANKTRANLISTP",
        "INVTRANLIST", "INVBANKTRAN", "STMTTRN", "STMTTRNP", "PAYEE", "CURRENCY", "ORIGCURRENCY", "LEDGERBAL",
        "AVAILBAL", "BALLIST", "BAL", "IMAGEDATA"};
    for (std::string_view a : kAggregates)
        if (name == a) return true;
    return false;
}

// Walks the tags of the body: SGML leaves without end tags and XML with
// them read alike, and an end tag closes whatever is still open inside it.
class TextScanner {
public:
    explicit TextScanner(std::string_view text) : text_(text) {}

    std::vector<TextStatement> Scan() {
        size_t at = 0;
        while ((at = text_.find('<', at)) != std::string_view::npos) {
            if (text_.compare(at, 4, "<!--") == 0) {
                const size_t end = text_.find("-->", at + 4);
                at = end == std::string_view::npos ? text_.size() : end + 3;
                continue;
            }
            const size_t gt = text_.find('>', at + 1);
            if (gt == std::string_view::npos) break;
            std::string_view tag = text_.substr(at + 1, gt - at - 1);
            at = gt + 1;
            if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
            if (tag[0] == '/') {
                Close(TrimOfx(tag.substr(1)));
                continue;
            }
            bool selfClosing = tag.back() == '/';
            if (selfClosing) tag.remove_suffix(1);
            const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n"));
            const size_t next = text_.find('<', at);
            const std::string_view content =
                TrimOfx(text_.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
            if (selfClosing || !content.empty() || IsValueElement(name) || stack_.size() >= kMaxDepth)
                Value(name, content);
            else
                Open(name);
        }
        return std::move(statements_);
    }

private:
    void Open(std::string_view name) {
        if (name == "CCSTMTRS" || name == "STMTRS") {
            statements_.emplace_back();
            statements_.back().Kind = name == "CCSTMTRS" ? OfxStatementKind::CreditCard : OfxStatementKind::Bank;
        } else if (name == "STMTTRN" && InStatement()) {
            statements_.back().Transactions.emplace_back();
        }
        stack_.push_back(name);
    }

    void Close(std::string_view name) {
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i] == name) {
                stack_.resize(i);
                return;
            }
        }
        // The end tag of an XML leaf, or a stray one: nothing is open by that name.
    }

    // The innermost known aggregate at or below `from` (an index past the end), and its index.
    std::string_view Owner(size_t from, size_t& index) const {
        for (size_t i = from; i-- > 0;) {
            if (IsKnownAggregate(stack_[i])) {
                index = i;
                return stack_[i];
            }
        }
        index = 0;
        return {};
    }

    // Whether the innermost statement open is a bank or card one (an
    // investment statement's STMTTRN belongs to none).
    bool InStatement() const {
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i] == "STMTRS" || stack_[i] == "CCSTMTRS") return !statements_.empty();
            if (stack_[i] == "INVSTMTRS") return false;
        }
        return false;
    }

    // The transaction open now, when a STMTTRN of a statement is.
    TextTransaction* OpenTransaction(size_t stmttrnIndex) {
        if (stmttrnIndex == 0 || statements_.empty() || statements_.back().Transactions.empty()) return nullptr;
        for (size_t i = stmttrnIndex; i-- > 0;) {
            if (stack_[i] == "STMTRS" || stack_[i] == "CCSTMTRS") return &statements_.back().Transactions.back();
            if (stack_[i] == "INVSTMTRS") return nullptr;
        }
        return nullptr;
    }

    void Value(std::string_view name, std::string_view content) {
        size_t index = 0;
        const std::string_view owner = Owner(stack_.size(), index);
        if (owner == "STMTTRN") {
            TextTransaction* t = OpenTransaction(index);
            if (!t) return;
            if (name == "DTPOSTED") t->DtPosted = DecodeEntities(content);
            else if (name == "TRNAMT") t->TrnAmt = DecodeEntities(content);
            else if (name == "FITID") t->Fitid = DecodeEntities(content);
            else if (name == "NAME") t->Name = DecodeEntities(content);
            else if (name == "MEMO") t->Memo = DecodeEntities(content);
            else if (name == "CHECKNUM") t->CheckNum = DecodeEntities(content);
            else if (name == "REFNUM") t->RefNum = DecodeEntities(content);
        } else if (owner == "PAYEE" && name == "NAME") {
            size_t outer = 0;
            if (Owner(index, outer) != "STMTTRN") return;
            if (TextTransaction* t = OpenTransaction(outer)) t->PayeeName = DecodeEntities(content);
        } else if ((owner == "CCACCTFROM" || owner == "BANKACCTFROM") && name == "ACCTID") {
            size_t outer = 0;
            const std::string_view statement = Owner(index, outer);
            if ((statement == "CCSTMTRS" || statement == "STMTRS") && !statements_.empty())
                statements_.back().AccountId = DecodeEntities(content);
        }
    }

    std::string_view text_;
    std::vector<std::string_view> stack_;
    std::vector<TextStatement> statements_;
};

// ---- what libofx reads --------------------------------------------------------------

struct LibofxTransaction {
    bool HasAmount = false;
    double Amount = 0;
};

struct LibofxStatement {
    std::string AccountId;
    bool Card = false;
    bool Investment = false;
    std::vector<LibofxTransaction> Transactions;
};

struct LibofxSeen {
    std::vector<LibofxStatement> Statements;
    // Transactions that came before their statement, by account.
    std::vector<std::pair<std::string, LibofxTransaction>> Waiting;
    bool SignOnFailed = false;
    int SignOnCode = 0;
    std::string SignOnMessage;
    std::string StatusProblem;   // the first other error status
};

bool IsInvestment(const OfxAccountData& account) {
    return account.account_type_valid &&
           (account.account_type == OfxAccountData::OFX_INVESTMENT || account.account_type == OfxAccountData::OFX_401K);
}

int OnStatus(const OfxStatusData data, void* user) {
    auto& seen = *static_cast<LibofxSeen*>(user);
    if (!data.code_valid || data.code == 0) return 0;
    const bool signOn = data.ofx_element_name_valid && std::strcmp(data.ofx_element_name, "SONRS") == 0;
    std::string text = std::to_string(data.code);
    if (data.server_message_valid && data.server_message) text += std::string(": ") + data.server_message;
    else if (data.description) text += std::string(": ") + data.description;
    if (signOn && !seen.SignOnFailed) {
        seen.SignOnFailed = true;
        seen.SignOnCode = data.code;
        seen.SignOnMessage = text;
    } else if (!signOn && seen.StatusProblem.empty()) {
        seen.StatusProblem = (data.ofx_element_name_valid ? std::string(data.ofx_element_name) + " status " : "status ") + text;
    }
    return 0;
}

int OnStatement(const OfxStatementData data, void* user) {
    auto& seen = *static_cast<LibofxSeen*>(user);
    LibofxStatement statement;
    if (data.account_id_valid) statement.AccountId = data.account_id;
    if (const OfxAccountData* account = data.account_ptr) {
        statement.Card = account->account_type_valid && account->account_type == OfxAccountData::OFX_CREDITCARD;
        statement.Investment = IsInvestment(*account);
    }
    for (auto it = seen.Waiting.begin(); it != seen.Waiting.end();) {
        if (it->first == statement.AccountId) {
            statement.Transactions.push_back(it->second);
            it = seen.Waiting.erase(it);
        } else {
            ++it;
        }
    }
    seen.Statements.push_back(std::move(statement));
    return 0;
}

int OnTransaction(const OfxTransactionData data, void* user) {
    auto& seen = *static_cast<LibofxSeen*>(user);
    LibofxTransaction transaction;
    transaction.HasAmount = data.amount_valid != 0;
    transaction.Amount = data.amount;
    const std::string account = data.account_id_valid ? data.account_id : "";
    // libofx hands a statement's transactions after the statement itself.
    for (auto it = seen.Statements.rbegin(); it != seen.Statements.rend(); ++it) {
        if (it->AccountId == account) {
            it->Transactions.push_back(transaction);
            return 0;
        }
    }
    seen.Waiting.emplace_back(account, transaction);
    return 0;
}

void SilenceLibofx() {
    // libofx prints to stderr unless told otherwise; what it finds reaches
    // the caller through the error value instead.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
        ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = ofx_show_position = 0;
}

class LibofxContext {
public:
    LibofxContext() : context_(libofx_get_new_context()) {}
    ~LibofxContext() { libofx_free_context(context_); }
    LibofxContext(const LibofxContext&) = delete;
    LibofxContext& operator=(const LibofxContext&) = delete;
    LibofxContextPtr Get() const { return context_; }

private:
    LibofxContextPtr context_;
};

LibofxSeen RunLibofx(const std::string& path, const CString& dtdFolder) {
    SilenceLibofx();
    LibofxSeen seen;
    LibofxContext context;
    libofx_set_dtd_dir(context.Get(), dtdFolder.c_str());
    ofx_set_status_cb(context.Get(), OnStatus, &seen);
    ofx_set_statement_cb(context.Get(), OnStatement, &seen);
    ofx_set_transaction_cb(context.Get(), OnTransaction, &seen);
    // The result code is not used: libofx gives one for files it read
    // whole (an ACCTID longer than the standard allows), and what it read
    // is checked against the text below.
    libofx_proc_file(context.Get(), path.c_str(), OFX);
    return seen;
}

// A plain amount ("-23.00", "350"); false for anything else, which is left
// unchecked ("1,234.56", "-16,52": how libofx reads those is its own affair).
bool PlainAmount(std::string_view text, double& value) {
    if (text.empty()) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9') digits = true;
        else if (text[k] == '.' && !point) point = true;
        else return false;
    }
    if (!digits) return false;
    const std::string_view number = text[0] == '+' ? text.substr(1) : text;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && end == number.data() + number.size();
}

bool SameAmount(const TextTransaction& text, const LibofxTransaction& library) {
    double written = 0;
    if (!library.HasAmount || !PlainAmount(text.TrnAmt, written)) return true;
    return std::fabs(written - library.Amount) <= 0.005 + std::fabs(written) * 1e-12;
}

// DTPOSTED's first eight digits (YYYYMMDD) as M/D/YYYY; the time and zone
// after them are not looked at, so no zone is applied. Anything else is
// handed on as written.
CString PostedDate(const CString& written) {
    if (written.size() < 8) return written;
    for (size_t i = 0; i < 8; ++i)
        if (written[i] < '0' || written[i] > '9') return written;
    const int month = (written[4] - '0') * 10 + (written[5] - '0');
    const int day = (written[6] - '0') * 10 + (written[7] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return written;
    return CString(std::to_string(month) + "/" + std::to_string(day) + "/" + written.substr(0, 4));
}

OfxTransaction RecordOf(const TextTransaction& text) {
    OfxTransaction out;
    CQifTransaction& record = out.Record;
    record.Date = PostedDate(text.DtPosted);
    record.Amount = text.TrnAmt;
    // Several banks put the merchant only in the memo.
    if (!text.Name.IsEmpty()) record.Payee = text.Name;
    else if (!text.PayeeName.IsEmpty()) record.Payee = text.PayeeName;
    else record.Payee = text.Memo;
    record.Memo = text.Memo;
    record.Number = !text.CheckNum.IsEmpty() ? text.CheckNum : text.RefNum;
    out.Fitid = text.Fitid;
    return out;
}

size_t TransactionCount(const std::vector<TextStatement>& statements) {
    size_t n = 0;
    for (const auto& s : statements) n += s.Transactions.size();
    return n;
}

CString Counted(size_t statements, size_t transactions) {
    return CString(std::to_string(statements) + (statements == 1 ? " statement" : " statements") + " with " +
                   std::to_string(transactions) + (transactions == 1 ? " transaction" : " transactions"));
}

bool HasOfxElement(std::string_view text) {
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 5, "<OFX>") == 0 || text.compare(at, 5, "<OFX ") == 0) return true;
    }
    return false;
}

}  // namespace

CString FindOfxDtdFolder() {
    // Where the build found them first, then where distributions put them.
    const char* const candidates[] = {VELTRANE_OFX_DTD_DIR, "/usr/share/libofx7/libofx/dtd",
                                      "/usr/share/libofx/dtd", "/usr/local/share/libofx/dtd"};
    for (const char* candidate : candidates) {
        if (!*candidate) continue;
        CString folder(candidate);
        if (folder.back() != '/') folder += '/';
        // libofx joins the folder and a file name as they are.
        if (::access((folder + "opensp.dcl").c_str(), R_OK) == 0 && ::access((folder + "ofx160.dtd").c_str(), R_OK) == 0 &&
            ::access((folder + "ofx201.dtd").c_str(), R_OK) == 0)
            return folder;
    }
    return CString();
}

bool COfxReader::Fail(OfxError error, CString detail) {
    Error_ = error;
    Detail_ = std::move(detail);
    Statements_.clear();
    return false;
}

bool COfxReader::Read(const std::string& path) {
    Error_ = OfxError::None;
    Detail_.Empty();
    Statements_.clear();

    std::string bytes;
    bool more = false;
    int error = ReadFileStart(path, kMaxOfxFileBytes, bytes, &more);
    if (error == 0 && more) error = EFBIG;
    if (error != 0) return Fail(OfxError::CannotRead, CString(std::strerror(error)));
    const CString dtdFolder = FindOfxDtdFolder();
    if (dtdFolder.IsEmpty()) return Fail(OfxError::MissingDtd, "ofx160.dtd, ofx201.dtd and opensp.dcl of libofx");

    const LibofxSeen seen = RunLibofx(path, dtdFolder);
    std::vector<TextStatement> text = TextScanner(bytes).Scan();

    if (seen.SignOnFailed) return Fail(OfxError::SignOnError, CString("sign-on status " + seen.SignOnMessage));
    std::vector<const LibofxStatement*> library;
    size_t libraryTransactions = 0;
    for (const auto& s : seen.Statements) {
        if (s.Investment) continue;
        library.push_back(&s);
        libraryTransactions += s.Transactions.size();
    }
    if (library.empty() && text.empty()) {
        if (!HasOfxElement(bytes)) return Fail(OfxError::NotOfx, "no <OFX> element");
        return Fail(OfxError::NoStatement, CString(seen.StatusProblem.empty() ? "no bank or credit-card statement"
                                                                              : seen.StatusProblem));
    }
    if (library.empty()) return Fail(OfxError::NotOfx, "libofx read no statement from it");
    if (library.size() != text.size() || libraryTransactions != TransactionCount(text))
        return Fail(OfxError::Unmatched, CString("libofx read " + Counted(library.size(), libraryTransactions) +
                                                 ", the text holds " + Counted(text.size(), TransactionCount(text))));
    for (size_t i = 0; i < text.size(); ++i) {
        const bool card = text[i].Kind == OfxStatementKind::CreditCard;
        if (library[i]->Card != card || library[i]->Transactions.size() != text[i].Transactions.size())
            return Fail(OfxError::Unmatched, CString("statement " + std::to_string(i + 1) + " differs in libofx"));
        for (size_t k = 0; k < text[i].Transactions.size(); ++k) {
            if (!SameAmount(text[i].Transactions[k], library[i]->Transactions[k]))
                return Fail(OfxError::Unmatched, CString("transaction " + std::to_string(k + 1) + " of statement " +
                                                         std::to_string(i + 1) + " has another amount in libofx"));
        }
    }
    if (TransactionCount(text) == 0) return Fail(OfxError::NoTransactions, CString(Counted(text.size(), 0)));

    for (auto& s : text) {
        OfxStatement statement;
        statement.Kind = s.Kind;
        statement.AccountId = s.AccountId;
        statement.Transactions.reserve(s.Transactions.size());
        for (const auto& t : s.Transactions) statement.Transactions.push_back(RecordOf(t));
        Statements_.push_back(std::move(statement));
    }
    return true;
}
