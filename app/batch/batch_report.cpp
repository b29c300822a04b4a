/*
 * Shows how the input would resolve, without converting it. RunReport loads the export, finds the
 * card account, sets up the remembered names, has BuildResolutionReport fill a CResolutionReport
 * and prints that as a table or as JSON; a failure on the way ends it with an exit code. The
 * profile has to be chosen and the message service installed before the steps that depend on them.
 * ReportTable and ReportJson only turn the finished figures into text, and the helpers above them
 * do the columns, totals and escapes.
 */
#include "app/batch/batch_report.h"

#include <algorithm>
#include <cstdio>

#include "app/batch/batch_app.h"
#include "app/batch/batch_input.h"
#include "app/batch/batch_messages.h"
#include "app/batch/terminal.h"
#include "engine/ledger.h"
#include "lists/quickbooks_lists.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/textcodec.h"
#include "resolution/association_list.h"
#include "ui/resources.h"

namespace {

constexpr size_t kWidest = 40;   // a column wider than this is cut

// Counts characters and not bytes by skipping UTF-8 continuation bytes, those of the form
// 10xxxxxx: an "é" has two bytes and counts as one. Each code point counts as one column.
size_t Width(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// The text as a terminal shows it, cut to the column's widest.
std::string Cell(const CString& bytes, const char* none = "") {
    std::string shown = bytes.IsEmpty() ? std::string(none) : DisplayText(bytes);
    if (Width(shown) <= kWidest) return shown;
    // Keeps 37 characters and adds three dots, so a text of 41 characters comes out exactly 40
    // wide. The inner loop takes the continuation bytes along with their first byte, so a cut does
    // not split a character.
    size_t keep = 0;
    for (size_t chars = 0; keep < shown.size() && chars < kWidest - 3; ++chars) {
        ++keep;
        while (keep < shown.size() && (static_cast<unsigned char>(shown[keep]) & 0xC0) == 0x80) ++keep;
    }
    return shown.substr(0, keep) + "...";
}

// Pads by Width, because a byte count would give accented names too few blanks. A text that is
// already wide enough is returned uncut.
std::string Padded(std::string text, size_t width) {
    const size_t w = Width(text);
    if (w < width) text.append(width - w, ' ');
    return text;
}

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The answer is handed to ResolutionHowName, which names the unsettled rows differently for a run
// that asks and one that does not.
bool RunAsks(UnresolvedPolicy policy) { return policy == UnresolvedPolicy::Ask; }

std::string Table(const char* title, const char* nameHeader, const std::vector<CResolutionRow>& rows, bool asks) {
    // The cells are made before anything is printed, because the column widths depend on all rows.
    // Both vectors keep the order of rows and are read by the same index below.
    std::vector<std::string> texts, names;
    size_t textWidth = Width("Text"), howWidth = Width("How");
    for (const CResolutionRow& row : rows) {
        texts.push_back(Cell(row.text, "(none)"));
        names.push_back(Cell(row.name));
        textWidth = std::max(textWidth, Width(texts.back()));
        howWidth = std::max(howWidth, Width(ResolutionHowName(row.how, asks)));
    }
    // Counts are set to the right in five places: "42" gets three more blanks, while a count of
    // six digits gets none and pushes its row along. The size test also keeps the unsigned
    // subtraction from wrapping. Blanks at the end are cut, so a row without a name ends at its
    // text.
    auto line = [&](const std::string& count, const std::string& how, const std::string& text, const std::string& name) {
        std::string l = "  " + std::string(count.size() < 5 ? 5 - count.size() : 0, ' ') + count + "  " +
                        Padded(how, howWidth) + "  " + Padded(text, textWidth) + "  " + name;
        while (!l.empty() && l.back() == ' ') l.pop_back();
        return l + "\n";
    };
    std::string out = std::string(title) + "\n" + line("Count", "How", "Text", nameHeader);
    for (size_t i = 0; i < rows.size(); ++i)
        out += line(std::to_string(rows[i].count), ResolutionHowName(rows[i].how, asks), texts[i], names[i]);
    return out;
}

// Counts different texts and not transactions: a payee that occurs 30 times is one row and adds
// one.
std::string HowTotals(const std::vector<CResolutionRow>& rows, bool asks) {
    std::string out = std::to_string(rows.size()) + " (";
    for (ResolutionHow how : {ResolutionHow::Exact, ResolutionHow::Remembered, ResolutionHow::Guess, ResolutionHow::Ask}) {
        const auto n = std::count_if(rows.begin(), rows.end(), [how](const CResolutionRow& r) { return r.how == how; });
        // Exact must stay first in the list above, because it is the one entry written without a
        // comma before it.
        if (how != ResolutionHow::Exact) out += ", ";
        out += std::to_string(n) + " " + ResolutionHowName(how, asks);
    }
    return out + ")";
}

// What a conversion with the policy does with the questions.
std::string Outcome(const CResolutionReport& r, UnresolvedPolicy policy) {
    // With 10 transactions without a question, 3 guessed for both names and 2 that need a choice,
    // there are 5 questions. Then guess writes 13 and leaves out 2, ignore writes 10 and leaves
    // out 5, and ask and cancel name the first of the 5.
    const int questions = r.bothGuessed + r.needChoice;
    const std::string with = std::string("A conversion with --unresolved ") +
                             (policy == UnresolvedPolicy::Ask      ? "ask"
                              : policy == UnresolvedPolicy::Guess  ? "guess"
                              : policy == UnresolvedPolicy::Ignore ? "ignore"
                                                                   : "cancel");
    if (questions == 0) return with + " writes all of them without a question.\n";
    switch (policy) {
    case UnresolvedPolicy::Ask:
        return with + " asks about " + std::to_string(questions) + " of them, the first being transaction " +
               std::to_string(r.firstQuestion) + ".\n";
    case UnresolvedPolicy::Guess:
        return with + " writes " + std::to_string(r.withoutQuestion + r.bothGuessed) + " of them and leaves out " +
               std::to_string(r.needChoice) + ".\n";
    case UnresolvedPolicy::Ignore:
        return with + " writes " + std::to_string(r.withoutQuestion) + " of them and leaves out " +
               std::to_string(questions) + ".\n";
    case UnresolvedPolicy::Cancel:
        return with + " stops at transaction " + std::to_string(r.firstQuestion) + " and writes nothing.\n";
    }
    return std::string();
}

// JSON strings are UTF-8: bytes that are not are read as Windows-1252, as
// the window shows them.
std::string Json(const CString& bytes) {
    std::string out = "\"";
    // The bytes must be unsigned: as negative values, those of a UTF-8 sequence would pass the
    // test for control characters and be escaped. They are copied as they are, which JSON allows.
    for (unsigned char c : DisplayTextUtf8(bytes)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonRows(const std::vector<CResolutionRow>& rows, bool asks) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const CResolutionRow& r = rows[i];
        // A row that still needs a choice has null as its name, which sets it apart from an empty
        // string. The indentation fits the place where ReportJson puts the array.
        out += std::string(i ? ",\n    " : "\n    ") + "{\"text\": " + Json(r.text) + ", \"count\": " +
               std::to_string(r.count) + ", \"how\": " + Json(ResolutionHowName(r.how, asks)) +
               ", \"name\": " + (r.how == ResolutionHow::Ask ? std::string("null") : Json(r.name)) + "}";
    }
    return out + (rows.empty() ? "]" : "\n  ]");
}

}  // namespace

std::string ReportTable(const CResolutionReport& r, UnresolvedPolicy policy, const CString& ledgerPath) {
    const bool asks = RunAsks(policy);
    std::string out = Table("Payees", "Vendor", r.payees, asks) + "\n" +
                      Table("Categories (the memo without digits where a transaction has none)", "Account",
                            r.categories, asks) +
                      "\n";
    out += Plural(r.transactions, "transaction", "transactions") + ": " + std::to_string(r.withoutQuestion) +
           " without a question, " + std::to_string(r.bothGuessed) + " with a best guess for both names, " +
           std::to_string(r.needChoice) + (r.needChoice == 1 ? " that needs a choice.\n" : " that need a choice.\n");
    // Without transactions the sentence about what a conversion writes would say nothing, so it is
    // left out.
    if (r.transactions > 0) out += Outcome(r, policy);
    out += "Payee texts: " + HowTotals(r.payees, asks) + ".\n";
    out += "Category texts: " + HowTotals(r.categories, asks) + ".\n";
    if (r.duplicatesKnown)
        out += "Converted before: " + Plural(r.duplicates, "transaction", "transactions") + " of the input, by the ledger " +
               DisplayText(ledgerPath) + ".\n";
    else
        out += "Converted before: not known, because " + DisplayText(r.ledgerProblem) + ".\n";
    return out;
}

std::string ReportJson(const CResolutionReport& r, UnresolvedPolicy policy, const CString& ledgerPath) {
    const bool asks = RunAsks(policy);
    std::string out = "{\n  \"payees\": " + JsonRows(r.payees, asks) + ",\n  \"categories\": " +
                      JsonRows(r.categories, asks) + ",\n";
    // A firstQuestion of 0 means there is none and is written as null, so a reader does not take
    // it for a transaction number.
    out += "  \"transactions\": " + std::to_string(r.transactions) + ",\n  \"withoutQuestion\": " +
           std::to_string(r.withoutQuestion) + ",\n  \"bothGuessed\": " + std::to_string(r.bothGuessed) +
           ",\n  \"needChoice\": " + std::to_string(r.needChoice) + ",\n  \"firstQuestion\": " +
           (r.firstQuestion ? std::to_string(r.firstQuestion) : std::string("null")) + ",\n";
    // An unknown count is null and not 0, as 0 says the ledger was read and held none of them. The
    // key ledgerProblem appears only in the unknown case.
    out += "  \"ledger\": " + Json(ledgerPath) + ",\n  \"convertedBefore\": " +
           (r.duplicatesKnown ? std::to_string(r.duplicates) : std::string("null"));
    if (!r.duplicatesKnown) out += ",\n  \"ledgerProblem\": " + Json(r.ledgerProblem);
    return out + "\n}\n";
}

// The policy argument alone decides the wording and the guesses; options.policy is not read here.
int RunReport(const BatchOptions& options, UnresolvedPolicy policy) {
    // Comes first because the remembered names and the ledger path below go by the profile in
    // effect.
    if (options.profileGiven) SetProfilePath(options.profile);
    // Errors as the conversion prints them; the report itself asks nothing.
    CBatchMessageService messages(nullptr, false, nullptr, stdout, stderr);
    CQuickBooksLists lists;
    try {
        lists.SetFileName(options.exportFile);
        lists.Load();
    } catch (const CFileException& error) {
        AfxReportFileException(error);
        return kExitUsage;
    }
    // Load can return without an exception and still leave no usable lists, so both outcomes are
    // checked.
    if (!lists.IsLoaded()) {
        AfxMessageBox(IDS_INVALID_EXPORT, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return kExitUsage;
    }
    if (options.inputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_INPUT, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return kExitUsage;
    }
    CString account;
    std::string problem;
    if (!FindCreditCardAccount(lists, options.account, account, problem)) {
        BatchNote(problem);
        return kExitUsage;
    }
    CAssociationList autoAccount("AutoAccount");
    CAssociationList autoPayee("AutoPayee");
    CAssociationList autoAssociation("AutoAssocation");
    if (CString reason; ProfileUnreadable(reason))
        BatchNote("warning: the remembered names in " + DisplayText(GetProfilePath()) + " could not be read (" +
                  DisplayText(reason) + "); the report goes without them.");
    // The inputs point at local objects and own none of them, so those must outlive the call that
    // builds the report.
    CResolutionReportInputs inputs;
    inputs.inputFile = options.inputFile == kStandardStream ? CString("/dev/stdin") : options.inputFile;
    inputs.creditCardAccount = account;
    inputs.lists = &lists;
    inputs.autoAccount = &autoAccount;
    inputs.autoPayee = &autoPayee;
    inputs.autoAssociation = &autoAssociation;
    inputs.guessesWritten = policy == UnresolvedPolicy::Guess;
#if VELTRANE_HAVE_LEDGER
    inputs.ledgerPath = LedgerPathForProfile();
#endif
    inputs.input = options.input;
    CBatchInputQuestions inputQuestions(nullptr);
    inputs.inputQuestions = &inputQuestions;
    CResolutionReport report;
    // The result is kept and not returned at once, so the lists drop their changes after a failed
    // report as well.
    const bool built = BuildResolutionReport(inputs, report);
    // What the report made the lists learn is the report's alone.
    for (CAssociationList* list : {&autoAccount, &autoPayee, &autoAssociation}) list->DiscardChanges();
    if (!built) return kExitFailed;
    const std::string text = options.report == ReportFormat::Json ? ReportJson(report, policy, inputs.ledgerPath)
                                                                  : ReportTable(report, policy, inputs.ledgerPath);
    WriteText(stdout, text);
    return kExitConverted;
}
