/*
 * Turns a card statement file into records for the run, asking or refusing where the file leaves
 * something open. ReadInputRecords settles the format first; QIF goes back at once with no
 * records, while OFX and CSV are read whole by their own functions. The CSV path tries a given
 * mapping, then a layout remembered in the profile, and parses again after each answer. It only
 * flags a layout worth keeping; RememberCsvLayout does the saving when called. ParseCsvMap builds
 * a mapping from text under its own checks.
 */
#include "engine/card_input.h"

#include <cstring>
#include <map>
#include <string>

#include "dialogs/msgbox.h"
#include "engine/csv_reader.h"
#include "engine/iif_values.h"
#include "engine/messages.h"
#include "engine/ofx_reader.h"
#include "platform/file_io.h"
#include "platform/profile.h"

namespace {

constexpr const char* kLayoutSection = "CsvLayouts";
constexpr const char* kLayoutPrefix = "Layout";
// A card statement export is a few hundred KB; more is no statement.
constexpr size_t kMaxCsvBytes = size_t{64} << 20;
// Answers that leave the file as open as before end the questions.
constexpr int kMaxCsvQuestions = 8;

#if VELTRANE_HAVE_OFX_CSV
CInputStatus Refuse(const CString& shownName, const CString& problem) {
    AfxMessageBoxFormat(IDS_INPUT_REFUSED, STYLE_ERROR, HELP_TOPIC_MESSAGES, {shownName, problem});
    return CInputStatus::Refused;
}

// "1234567890" gives "7890"; an id of four characters or fewer comes back whole, which also keeps
// the subtraction from going below zero.
CString LastFour(const CString& accountId) {
    return accountId.size() <= 4 ? accountId : CString(accountId.substr(accountId.size() - 4));
}

// The length is compared first, because the unsigned subtraction would wrap for a text shorter
// than the ending. An empty ending fits every text, so ReadOfx tests for an empty setting before
// it matches.
bool EndsWith(const CString& text, const CString& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

CString OfxProblem(const COfxReader& reader) {
    const CString& detail = reader.ErrorDetail();
    switch (reader.Error()) {
    case OfxError::CannotRead: return "it cannot be read (" + detail + ")";
    case OfxError::MissingDtd: return "the OFX library's files are missing on this computer (" + detail + ")";
    case OfxError::NotOfx: return "it looks like an OFX file, but the OFX library cannot read it (" + detail + ")";
    case OfxError::SignOnError: return "it is an OFX answer without a statement: " + detail;
    case OfxError::NoStatement: return "it is an OFX file without a statement (" + detail + ")";
    case OfxError::NoTransactions: return "its statement holds no transactions (" + detail + ")";
    case OfxError::Unmatched:
        return "the OFX library and the file's text disagree on its transactions (" + detail + ")";
    case OfxError::None: break;
    }
    return "it cannot be read as OFX";
}

CString StatementList(const std::vector<CStatementChoice>& statements) {
    CString list;
    for (const CStatementChoice& statement : statements) {
        if (!list.IsEmpty()) list += ", ";
        list += "..." + statement.lastFour + " (" + Counted(statement.transactions, "transaction", "transactions") + ")";
    }
    return list;
}

CInputStatus ReadOfx(const CString& path, const CString& shownName, const CInputSettings& settings,
                     IInputQuestions* questions, CInputRecords& input) {
    COfxReader reader;
    if (!reader.Read(path)) return Refuse(shownName, OfxProblem(reader));
    std::vector<const OfxStatement*> cards;
    std::vector<CStatementChoice> choices;
    for (const OfxStatement& statement : reader.Statements()) {
        // Bank statements are only noted by account id and take no part in the choice, so a file
        // with one card and two bank statements asks nothing.
        if (statement.Kind == OfxStatementKind::Bank) {
            input.bankAccounts.push_back(statement.AccountId);
            continue;
        }
        cards.push_back(&statement);
        choices.push_back(CStatementChoice{statement.AccountId, LastFour(statement.AccountId),
                                           static_cast<int>(statement.Transactions.size())});
    }
    // Only bank statements: the run writes no transaction and says what it found.
    if (cards.empty()) return CInputStatus::Read;

    size_t chosen = 0;
    // A given ending must fit exactly one card, even when the file holds just one. With cards
    // ending in 1234 and 5634, "34" counts two matches and "234" one; none or several refuses the
    // file instead of falling back to a question.
    if (!settings.statement.IsEmpty()) {
        size_t matches = 0;
        for (size_t i = 0; i < cards.size(); ++i)
            if (EndsWith(cards[i]->AccountId, settings.statement)) chosen = i, ++matches;
        if (matches != 1)
            return Refuse(shownName, CString(matches == 0 ? "none of its card statements has an account number "
                                                            "ending in "
                                                          : "more than one of its card statements has an account "
                                                            "number ending in ") +
                                         settings.statement + "; they are " + StatementList(choices));
    } else if (cards.size() > 1) {
        if (questions == nullptr)
            return Refuse(shownName, "it holds " + Counted(static_cast<long long>(cards.size()), "card statement", "card statements") + ": " +
                                         StatementList(choices));
        if (!questions->ChooseStatement(shownName, choices, chosen)) return CInputStatus::Stopped;
        // The index comes from the implementation of the interface, so it is checked before it is
        // used on cards.
        if (chosen >= cards.size()) return CInputStatus::Stopped;
    }
    const OfxStatement& statement = *cards[chosen];
    input.statementId = statement.AccountId;
    input.records.reserve(statement.Transactions.size());
    for (const OfxTransaction& transaction : statement.Transactions) {
        input.records.push_back(transaction.Record);
        // The FITID sits beside the record in the OFX transaction and has to be copied over
        // separately.
        input.records.back().Fitid = transaction.Fitid;
    }
    return CInputStatus::Read;
}

CString BadRowText(const CCsvBadRow& row, const CCsvLayout& layout) {
    switch (row.Fault) {
    case CCsvFault::BadDate: return "the date " + QuotedForReport(CString(TrimCsvBlanks(row.Text))) + " cannot be read";
    case CCsvFault::BadAmount:
        return row.Text.IsEmpty() ? CString("it holds no amount, or both a debit and a credit")
                                  : "the amount " + QuotedForReport(CString(TrimCsvBlanks(row.Text))) + " cannot be read";
    case CCsvFault::ColumnCount:
        return layout.Header.empty()
                   ? CString("it has other columns than the rows before it")
                   : "it does not have the " + Counted(static_cast<long long>(layout.Header.size()), "column", "columns") + " of the header";
    case CCsvFault::UnclosedQuote: return "a quoted value that begins there is never closed";
    }
    return "it cannot be read";
}

// The remembered layout whose header is a row of the file, if there is one.
bool FindRememberedLayout(std::string_view bytes, CCsvLayout& found) {
    // The file's rows once for each separator the layouts name, not once for each layout.
    std::map<char, std::vector<CCsvRow>> rowsBySeparator;
    for (const CCsvLayout& layout : RememberedCsvLayouts()) {
        if (layout.Header.empty() || layout.Separator == 0) continue;
        // added is true only for the first layout with this separator; later ones reuse the rows
        // parsed then, so three layouts with a comma read the rows once.
        auto [at, added] = rowsBySeparator.try_emplace(layout.Separator);
        int unclosed = 0;
        if (added && !ReadCsvRows(bytes, layout.Separator, at->second, unclosed)) return false;
        // Rows are compared until one fits, not just the first, so a header below some
        // introductory lines is still found. The first remembered layout that fits wins.
        for (const CCsvRow& row : at->second) {
            if (SameHeader(row.Cells, layout.Header)) {
                found = layout;
                return true;
            }
        }
    }
    return false;
}

CCsvQuestion QuestionOf(const CString& shownName, std::string_view bytes, const CCsvResult& result) {
    CCsvQuestion question;
    question.file = shownName;
    question.layout = result.Layout;
    question.header = result.Layout.Header;
    question.columnsOpen = !result.Layout.IsComplete();
    question.dateOrders = result.DateOrders;
    question.chargesOpen = result.ChargesOpen;
    question.rows = result.Samples;
    if (question.columnsOpen) {
        // Nothing named the columns: the file's first rows, as they are.
        std::vector<CCsvRow> rows;
        int unclosed = 0;
        // A separator the read settled on is kept; only without one is it detected from the bytes.
        // It goes into the layout too, so the answer starts from the same split as the rows shown.
        const char separator = result.Layout.Separator ? result.Layout.Separator : DetectCsvSeparator(bytes);
        question.layout.Separator = separator;
        // The limit of five counts the samples already in the question: with two there, at most
        // three raw rows are added.
        if (ReadCsvRows(bytes, separator, rows, unclosed))
            for (size_t i = 0; i < rows.size() && question.rows.size() < 5; ++i) question.rows.push_back(rows[i].Cells);
    }
    return question;
}

CString OpenPoints(const CCsvQuestion& question) {
    CString open;
    auto add = [&open](const char* what) {
        if (!open.IsEmpty()) open += "; ";
        open += what;
    };
    if (question.columnsOpen) add("no header names its date and amount columns");
    if (question.dateOrders) add("its dates can be read with the day or the month first");
    if (question.chargesOpen) add("it does not show whether a charge is a positive or a negative amount");
    return open;
}

// Holds the bytes in memory so that each answer can parse them again without touching the file.
// options.Layout points at chosen, so chosen has to live, and be updated in place, as long as
// options is used.
CInputStatus ReadCsvInput(const CString& path, const CString& shownName, const CInputSettings& settings,
                          IInputQuestions* questions, CInputRecords& input) {
    std::string bytes;
    bool more = false;
    // At most 64 MB is taken in. more tells that the file goes on, and is checked so that a
    // cut-off statement is never converted as if it were whole.
    if (const int error = ReadFileStart(path, kMaxCsvBytes, bytes, &more); error != 0)
        return Refuse(shownName, "it cannot be read (" + CString(std::strerror(error)) + ")");
    if (more) return Refuse(shownName, "it is larger than a CSV statement can be (64 MB)");

    CCsvOptions options;
    options.DateOrder = settings.dateOrder;
    options.Charges = settings.charges;
    CCsvLayout chosen;
    CString rememberedText;
    if (settings.mapGiven) {
        chosen = settings.map;
        options.Layout = &chosen;
    } else if (FindRememberedLayout(bytes, chosen)) {
        // Kept as text to see at the end whether the layout used differs from the one in the
        // profile; an unchanged layout is not flagged for saving again.
        rememberedText = chosen.Serialize();
        options.Layout = &chosen;
    }
    // Settings given by the caller count as answers, so a layout settled by them can be remembered
    // as well as one from a question.
    bool answered = settings.mapGiven || settings.dateOrder != CDateOrder::Undecided ||
                    settings.charges != CChargeSign::Unknown;
    CCsvResult result = ReadCsv(bytes, options);
    // Each round asks, puts the answers into options and parses all the bytes again. After eight
    // answers that still leave something open, the ninth round refuses; without questions the
    // first one does.
    for (int asked = 0; result.Outcome != CCsvOutcome::Read; ++asked) {
        const CCsvQuestion question = QuestionOf(shownName, bytes, result);
        if (questions == nullptr || asked == kMaxCsvQuestions) return Refuse(shownName, OpenPoints(question));
        CCsvLayout layout = question.layout;
        if (!questions->CompleteCsvLayout(question, layout)) return CInputStatus::Stopped;
        chosen = layout;
        options.Layout = &chosen;
        options.DateOrder = layout.DateOrder;
        options.Charges = layout.Charges;
        answered = true;
        result = ReadCsv(bytes, options);
    }

    if (!result.BadRows.empty()) {
        std::vector<CInputBadRow> rows;
        rows.reserve(result.BadRows.size());
        for (const CCsvBadRow& row : result.BadRows) rows.push_back(CInputBadRow{row.Line, BadRowText(row, result.Layout)});
        // With nobody to ask, one bad row refuses the file even if skipBadRows is set, since that
        // setting only takes effect through GoOnWithoutBadRows.
        if (questions == nullptr) {
            const CInputBadRow& first = rows.front();
            return Refuse(shownName, Counted(static_cast<long long>(rows.size()), "row", "rows") + " cannot be read; the first, on line " +
                                         CString(std::to_string(first.line)) + ": " + first.what);
        }
        if (!questions->GoOnWithoutBadRows(shownName, rows, settings.skipBadRows)) return CInputStatus::Stopped;
        input.badRowsLeftOut = static_cast<int>(rows.size());
    }
    input.records = std::move(result.Records);
    input.pendingLeftOut = result.PendingCount;
    input.layout = result.Layout;
    // Known again by its header next time; a layout without one cannot be.
    input.rememberLayout = answered && !input.layout.Header.empty() && input.layout.Serialize() != rememberedText;
    return CInputStatus::Read;
}
#endif

}  // namespace

bool InputFormatAvailable(InputFormat format) {
#if VELTRANE_HAVE_OFX_CSV
    (void)format;
    return true;
#else
    return format == InputFormat::Qif;
#endif
}

CInputStatus ReadInputRecords(const CString& path, const CString& shownName, const CInputSettings& settings,
                              IInputQuestions* questions, CInputRecords& input) {
    // Clears whatever an earlier call left, so a refused or stopped read does not hand on old
    // records or account ids.
    input = CInputRecords{};
    InputFormat format = InputFormat::Qif;
    // A file that cannot be read goes to the run, which names the reason.
    if (settings.formatGiven) format = settings.format;
    else if (!DetectInputFormatOfFile(path, format)) format = InputFormat::Qif;
    input.format = format;
    if (format == InputFormat::Qif) return CInputStatus::Read;
    if (!InputFormatAvailable(format)) {
        AfxMessageBoxFormat(IDS_FORMAT_UNAVAILABLE, STYLE_ERROR, HELP_TOPIC_MESSAGES,
                            {CString(format == InputFormat::Ofx ? "OFX and QFX" : "CSV")});
        // Not the file's fault: as a question nobody can answer here.
        return CInputStatus::Stopped;
    }
#if VELTRANE_HAVE_OFX_CSV
    return format == InputFormat::Ofx ? ReadOfx(path, shownName, settings, questions, input)
                                      : ReadCsvInput(path, shownName, settings, questions, input);
#else
    (void)shownName;
    (void)questions;
    return CInputStatus::Stopped;
#endif
}

#if VELTRANE_HAVE_OFX_CSV
// Entries that do not parse are passed over, and a failing profile read is not reported: the
// caller just gets the layouts that were collected.
std::vector<CCsvLayout> RememberedCsvLayouts() {
    std::vector<CCsvLayout> layouts;
    CString reason;
    ReadProfile(
        [&layouts](const CProfileEditor& profile) {
            profile.ReadList(kLayoutSection, kLayoutPrefix, [&layouts](int, std::string_view value) {
                CCsvLayout layout;
                if (CCsvLayout::Parse(value, layout)) layouts.push_back(std::move(layout));
            });
        },
        reason);
    return layouts;
}

bool RememberCsvLayout(const CCsvLayout& layout, CString& reason) {
    const CString text = layout.Serialize();
    if (text.size() > kProfileValueMax) {
        reason = "its header is too long to be kept";
        return false;
    }
    // stored tells about the entry, saved about the profile as a whole. Only both together count
    // as success; the reason is set below just when the profile was saved without the entry.
    bool stored = true;
    const bool saved = EditProfile(
        [&](CProfileEditor& profile) {
            int slot = 0;
            bool same = false;
            // An entry with the same header gives its own slot; otherwise the slot ends one past
            // the last entry listed. With entries 0, 1 and 2 and the header in 1, slot stays 1;
            // with no such header it ends at 3. An entry that does not parse also pushes the
            // number on, so it is not overwritten.
            profile.ReadList(kLayoutSection, kLayoutPrefix, [&](int index, std::string_view value) {
                CCsvLayout kept;
                if (!same && CCsvLayout::Parse(value, kept) && SameHeader(kept.Header, layout.Header)) {
                    slot = index;
                    same = true;
                } else if (!same) {
                    slot = index + 1;
                }
            });
            stored = profile.Set(kLayoutSection, kLayoutPrefix + CString(std::to_string(slot)), text);
        },
        reason);
    if (saved && !stored) reason = "it cannot be written as a line of the profile";
    return saved && stored;
}
#else
std::vector<CCsvLayout> RememberedCsvLayouts() { return {}; }

bool RememberCsvLayout(const CCsvLayout&, CString& reason) {
    reason = "this build reads no CSV files";
    return false;
}
#endif

// Fills a local layout and copies it out only when every check has passed, so the caller's layout
// is untouched on failure. Items are split at commas and names must match exactly: a blank after a
// comma makes an unknown name, while a comma at the very end is accepted.
bool ParseCsvMap(std::string_view text, CCsvLayout& layout, CString& problem) {
    CCsvLayout map;
    struct Field {
        const char* name;
        int CCsvLayout::*column;
    };
    static constexpr Field kFields[] = {
        {"date", &CCsvLayout::Date},     {"payee", &CCsvLayout::Payee},   {"amount", &CCsvLayout::Amount},
        {"debit", &CCsvLayout::Debit},   {"credit", &CCsvLayout::Credit}, {"memo", &CCsvLayout::Memo},
        {"number", &CCsvLayout::Number}, {"category", &CCsvLayout::Category},
    };
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Without an equals sign the whole item is the name and the number stays empty, so "date"
        // alone fails on its column and not on its name.
        const size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const Field* field = nullptr;
        for (const Field& known : kFields)
            if (name == known.name) field = &known;
        if (field == nullptr) {
            problem = "\"" + CString(name) + "\" is no column of a mapping (date, payee, amount, debit, credit, memo, "
                                             "number, category)";
            return false;
        }
        const std::string_view number = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        int column = 0;
        for (char c : number) {
            // The bound is tested before the digit is added: 99999 passes, since its last digit
            // meets 9999, but 100000 meets 10000 and falls back to 0. The number thus stays far
            // from overflowing an int.
            if (c < '0' || c > '9' || column > 9999) {
                column = 0;
                break;
            }
            column = column * 10 + (c - '0');
        }
        if (column <= 0) {
            problem = "the column of " + CString(field->name) + " must be a number from 1, as a spreadsheet counts";
            return false;
        }
        // Zero stands for a column not yet given, which is why column numbers have to start at 1.
        if (map.*(field->column) != 0) {
            problem = CString(field->name) + " is given twice";
            return false;
        }
        map.*(field->column) = column;
    }
    if (map.Date == 0) {
        problem = "the mapping names no date column";
        return false;
    }
    // The two tests differ when just one of the pair is given, so "date=1,debit=4" stops here.
    if ((map.Debit > 0) != (map.Credit > 0)) {
        problem = "debit and credit columns go together";
        return false;
    }
    if (map.Amount == 0 && !map.HasDebitCredit()) {
        problem = "the mapping names no amount column, nor debit and credit columns";
        return false;
    }
    if (map.Amount > 0 && map.HasDebitCredit()) {
        problem = "the mapping names an amount column and debit and credit columns; give one or the other";
        return false;
    }
    layout = map;
    return true;
}
