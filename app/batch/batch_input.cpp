/*
 * Answers the conversion's questions about unclear input without a dialogue. Each method clears
 * the progress line, prints what was found together with the option that settles it, and returns
 * whether to go on. Only the question about bad rows can be answered with yes, and only when the
 * user gave the option beforehand. The other two always refuse and leave their output parameter
 * untouched.
 */
#include "app/batch/batch_input.h"

#include <string>

#include "app/batch/batch_app.h"
#include "app/batch/terminal.h"
#include "engine/iif_values.h"

namespace {

// Rows listed before the rest are only counted.
constexpr size_t kRowsListed = 20;

// The cells of a row as the user sees them in a spreadsheet: column numbers first.
std::string RowText(const std::vector<CString>& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) text += "  ";
        // Numbers start at 1, the way --csv-map counts, so the user can copy them into the option:
        // the first cell is shown as "1=" and its text.
        text += std::to_string(i + 1) + "=" + DisplayText(QuotedForReport(cells[i]));
    }
    return text;
}

std::string DateOrders(unsigned orders) {
    std::string text;
    // orders is a set of bits, one for each way the dates can be read. With the bits of MDY and
    // DMY set, the two texts are joined by " or "; with none set the result is empty.
    for (CDateOrder order : {CDateOrder::MDY, CDateOrder::DMY, CDateOrder::YMD}) {
        if ((orders & static_cast<unsigned>(order)) == 0) continue;
        if (!text.empty()) text += " or ";
        text += DateOrderText(order);
    }
    return text;
}

}  // namespace

void CBatchInputQuestions::Clear() {
    // The progress line is optional, so a null pointer is accepted and nothing is cleared.
    if (progress_) progress_->Clear();
}

bool CBatchInputQuestions::ChooseStatement(const CString& file, const std::vector<CStatementChoice>& statements,
                                           size_t&) {
    Clear();
    std::string list = "the input file " + DisplayText(file) + " holds " +
                       Counted(static_cast<long long>(statements.size()), "card statement", "card statements") + ":";
    for (const CStatementChoice& statement : statements)
        list += "\n  ..." + DisplayText(statement.lastFour) + " (" +
                Counted(statement.transactions, "transaction", "transactions") + ")";
    // The account endings are listed first, because the option named in the next note takes one of
    // them as its value.
    BatchNote(list);
    BatchNote("nothing was written; choose one with --statement LAST4 (the last digits of its account).");
    return false;
}

bool CBatchInputQuestions::CompleteCsvLayout(const CCsvQuestion& question, CCsvLayout&) {
    Clear();
    std::string text = "the CSV file " + DisplayText(question.file) + " cannot be converted without an answer:";
    // The three questions are tested independently, so one refusal names all the options that are
    // needed and the user need not run the program once for each.
    if (question.columnsOpen)
        text += "\n  no header names its date and amount columns: give them with --csv-map, e.g. "
                "--csv-map date=1,payee=2,amount=3 (or debit=N,credit=N for two columns), counted from 1";
    // Zero means that the date order is not in question.
    if (question.dateOrders != 0)
        text += "\n  its dates can be read as " + DateOrders(question.dateOrders) + ": give --date-order " +
                DateOrders(question.dateOrders);
    if (question.chargesOpen)
        text += "\n  it does not show whether a charge is positive or negative: give --charges positive or "
                "--charges negative";
    if (!question.header.empty()) text += "\n  header: " + RowText(question.header);
    // At most three rows are shown, enough to recognise the columns by their contents.
    for (size_t i = 0; i < question.rows.size() && i < 3; ++i) text += "\n  row " + std::to_string(i + 1) + ": " + RowText(question.rows[i]);
    BatchNote(text);
    // Answers are remembered by header, so a file without one gets no such promise.
    BatchNote(question.header.empty() ? "nothing was written."
                                      : "nothing was written; the answers are remembered for the next file with the "
                                        "same header.");
    return false;
}

bool CBatchInputQuestions::GoOnWithoutBadRows(const CString& file, const std::vector<CInputBadRow>& rows,
                                              bool skipGiven) {
    Clear();
    std::string text = Counted(static_cast<long long>(rows.size()), "row", "rows") + " of the input file " + DisplayText(file) +
                       " cannot be read:";
    // Long lists are cut: of 25 bad rows, 20 are listed and the line after them says "and 5 more".
    for (size_t i = 0; i < rows.size() && i < kRowsListed; ++i)
        text += "\n  line " + std::to_string(rows[i].line) + ": " + DisplayText(rows[i].what);
    if (rows.size() > kRowsListed) text += "\n  and " + std::to_string(rows.size() - kRowsListed) + " more";
    BatchNote(text);
    // The rows are listed even when they may be skipped, so the user always learns what is left
    // out of the output.
    if (skipGiven) {
        BatchNote("left out " + Counted(static_cast<long long>(rows.size()), "row", "rows") + " that cannot be read (--skip-bad-rows).");
        return true;
    }
    BatchNote("nothing was written; add --skip-bad-rows to convert the other rows without them.");
    return false;
}
