// The selection dialog put to the user on a terminal.
#include <string>
#include <vector>

#include "app/batch/batch_interrupts.h"
#include "app/batch/batch_runner.h"
#include "app/batch/terminal.h"
#include "dialogs/msgbox.h"
#include "platform/textcodec.h"
#include "ui/select_name_dlg.h"

namespace {

// Ties a control of the dialog to the label printed before its text. An empty label still goes
// through Pad, so the value lines up under the one above it.
struct Row {
    int id;
    const char* label;
};

// The read-only display, in the dialog's order; address lines 2 and 3 have no label.
constexpr Row kRows[] = {
    {IDC_SN_DATE, "Date:"},         {IDC_SN_AMOUNT, "Amount:"},
    {IDC_SN_CATEGORY, "Category:"}, {IDC_SN_MEMO, "Memo:"},
    {IDC_SN_PAYEE, "Payee:"},       {IDC_SN_NUMBER, "Number:"},
    {IDC_SN_ACCOUNT, "Account:"},   {IDC_SN_ADDRESS1, "Address:"},
    {IDC_SN_ADDRESS2, ""},          {IDC_SN_ADDRESS3, ""},
    {IDC_SN_CLEARED, "Cleared:"},   {IDC_SN_SPLIT_CATEGORY, "Split Category:"},
    {IDC_SN_SPLIT_MEMO, "Split Memo:"}, {IDC_SN_SPLIT_AMOUNT, "Split Amount:"},
};

// Handle does the matching, so a command changed there has to be changed here as well. Handle also
// takes the longer words ok, y, vendor, account, ignore and cancel, which this text does not list.
const char* const kHelp =
    "  Enter        accept the vendor and account shown (both must be chosen)\n"
    "  v TEXT       choose the vendor whose name contains TEXT (v alone lists them all)\n"
    "  a TEXT       choose the account whose name contains TEXT (a alone lists them all)\n"
    "  e            switch Show Expense Only (which accounts are listed)\n"
    "  p            switch: remember the vendor for this payee\n"
    "  r            switch: remember the account for this category\n"
    "  i            ignore this transaction (it is left out of the output)\n"
    "  c            cancel the whole conversion (nothing is written)\n";

// Indents the label by two blanks and fills it up to 18 characters, so that the values start in
// one column. "Date:" gets 11 blanks after it and "Split Category:" gets one; a label of 16
// characters or more would run straight into its value.
std::string Pad(const std::string& label) {
    std::string s = "  " + label;
    while (s.size() < 18) s += ' ';
    return s;
}

// Plays the user of a dialog that already exists: it prints what the controls hold and turns each
// typed line into the click or selection a user would make. The choices stay in the dialog and are
// read afresh for every prompt, so nothing here can drift away from what the dialog itself will
// take on OK.
class CAskDialogue {
public:
    // The cast gives null for a dialog of another class, which is allowed: every use of sel_ tests
    // it first. Both references are kept, so the dialog and the terminal must outlive this object.
    CAskDialogue(CDialog& dialog, CTerminal& terminal)
        : d_(dialog), t_(terminal), sel_(dynamic_cast<CSelectNameDlg*>(&dialog)) {}

    // Shows the transaction once and the current choice before each prompt, until an answer ends
    // the dialog. An answer that ends nothing, such as a switch or a mistyped word, leads to the
    // next round.
    void Run() {
        CPromptScope prompting;   // from before the first line shows: a Ctrl-C is an answer
        ShowTransaction();
        while (!d_.HasEnded()) {
            ShowChoice();
            t_.Print("> ");
            std::string line;
            CTerminal::ReadResult got = t_.ReadLine(line);
            // End of input and an interrupt both count as a cancel. The return does not wait for
            // HasEnded, so the loop cannot go on reading from an input that has nothing more to
            // give.
            if (got != CTerminal::ReadResult::Line) {
                t_.Print(got == CTerminal::ReadResult::End ? "\n(end of input: cancelled)\n" : "\n(interrupted: cancelled)\n");
                d_.UserEscape();
                return;
            }
            Handle(line);
        }
    }

private:
    CListBox& List(int id) const { return d_.Item<CListBox>(id); }
    CString Text(int id) const { return d_.Item<CWndControl>(id).GetWindowText(); }
    bool Checked(int id) const { return d_.Item<CButton>(id).GetCheck() != 0; }

    void ShowTransaction() {
        std::string out = "\n";
        // ReadCount is raised by one for display: a count of 4 out of 10 is shown as "Transaction
        // 5 of 10". Without sel_ there are no counts to show and the line is left out.
        if (sel_)
            out += "Transaction " + std::to_string(sel_->ReadCount + 1) + " of " + std::to_string(sel_->TotalCount) +
                   " needs a vendor and an account.\n";
        out += DisplayText(Text(IDC_SN_PROGRESS_TEXT)) + "\n";
        for (const Row& row : kRows) {
            CString value = Text(row.id);
            // Empty fields are dropped to keep the display short, but payee and category are
            // printed even when blank, so the user sees that the transaction has none.
            if (value.IsEmpty() && row.id != IDC_SN_PAYEE && row.id != IDC_SN_CATEGORY) continue;
            out += Pad(row.label) + DisplayText(value) + "\n";
        }
        out += Pad("Best guesses:") + "vendor \"" + DisplayText(Text(IDC_SN_PAYEE_GUESS)) + "\", account \"" +
               DisplayText(Text(IDC_SN_ACCOUNT_GUESS)) + "\"\n";
        t_.Print(out);
    }

    // What OK would take: the dialog's own record of the last selections.
    std::string Chosen(int listId, const CString& member) const {
        // With sel_ the caller's member decides. Without it the member is only an empty
        // placeholder, and the selected row of the list is read instead; a negative index means no
        // row is selected and ends as "(none)".
        CString shown = member;
        if (!sel_) {
            int cur = List(listId).GetCurSel();
            shown = cur >= 0 ? List(listId).GetText(cur) : CString();
        }
        return shown.IsEmpty() ? "(none)" : DisplayText(shown);
    }

    void ShowChoice() {
        std::string out;
        out += Pad("Chosen vendor:") + Chosen(IDC_SN_PAYEE_LIST, sel_ ? sel_->SelectedPayee : CString()) + "\n";
        out += Pad("Chosen account:") + Chosen(IDC_SN_ACCOUNT_LIST, sel_ ? sel_->SelectedAccount : CString()) + "\n";
        struct Box {
            int id;
            const char* key;
        };
        for (Box box : {Box{IDC_SN_ASSOCIATE_PAYEE, "p"}, Box{IDC_SN_ASSOCIATE_ACCOUNT, "r"},
                        Box{IDC_SN_SHOW_EXPENSE_ONLY, "e"}}) {
            // The caption comes from the dialog's template, so the terminal shows the wording of
            // the window, less its mnemonic marks. The letter in front is the one Handle accepts
            // for that box.
            out += std::string("  [") + (Checked(box.id) ? "x" : " ") + "] " + box.key + "  " +
                   DisplayText(StripMnemonics(d_.Item<CWndControl>(box.id).Template().text)) + "\n";
        }
        // Whether the choice is complete is left to the dialog, through the state of its OK
        // button. Handle asks the same button before it accepts.
        bool okEnabled = d_.Item<CWndControl>(IDOK).IsWindowEnabled();
        out += okEnabled ? "Enter accepts; " : "Choose a vendor and an account to accept; ";
        out += "v/a TEXT choose, p/r/e switch, i ignore, c cancel, ? help\n";
        t_.Print(out);
    }

    // Splits the line into a command word and the rest. "V  Blue Shop" gives the word "v" and the
    // rest "Blue Shop": only the word is put in lower case, the text to search for keeps its
    // spelling.
    void Handle(const std::string& line) {
        CString trimmed = TrimBlanks(line);
        std::string word = trimmed, rest;
        auto space = trimmed.find_first_of(" \t");
        if (space != std::string::npos) {
            word = trimmed.substr(0, space);
            rest = TrimBlanks(std::string_view(trimmed).substr(space));
        }
        // Only A to Z are changed, so the bytes of other characters pass through untouched,
        // whatever the locale.
        for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);

        if (word.empty() || word == "ok" || word == "y") {
            if (!d_.Item<CWndControl>(IDOK).IsWindowEnabled()) {
                t_.Print("Choose a vendor and an account first, or i to ignore, c to cancel.\n");
                return;
            }
            // Both names are read before the click, so the message reports what was accepted and
            // does not depend on the state in which the dialog is left once it has ended.
            const std::string vendor = Chosen(IDC_SN_PAYEE_LIST, sel_ ? sel_->SelectedPayee : CString());
            const std::string account = Chosen(IDC_SN_ACCOUNT_LIST, sel_ ? sel_->SelectedAccount : CString());
            d_.UserClick(IDOK);
            if (d_.HasEnded()) t_.Print("Accepted: vendor " + vendor + ", account " + account + ".\n");
        } else if (word == "v" || word == "vendor") {
            Choose(IDC_SN_PAYEE_LIST, rest, "vendor");
        } else if (word == "a" || word == "account") {
            Choose(IDC_SN_ACCOUNT_LIST, rest, "account");
        } else if (word == "e" && rest.empty()) {
            // The switches, i and c count only when nothing follows them. "c office" is therefore
            // reported as unknown and does not cancel the conversion by mistake.
            d_.UserClick(IDC_SN_SHOW_EXPENSE_ONLY);
        } else if (word == "p" && rest.empty()) {
            d_.UserClick(IDC_SN_ASSOCIATE_PAYEE);
        } else if (word == "r" && rest.empty()) {
            d_.UserClick(IDC_SN_ASSOCIATE_ACCOUNT);
        } else if ((word == "i" || word == "ignore") && rest.empty()) {
            d_.UserClick(IDC_SN_IGNORE);
            if (d_.HasEnded()) t_.Print("Ignored.\n");
        } else if ((word == "c" || word == "cancel") && rest.empty()) {
            d_.UserClick(IDCANCEL);
        } else if (word == "?" || word == "h" || word == "help") {
            t_.Print(kHelp);
        } else {
            t_.Print("Unknown answer \"" + DisplayText(line) + "\"; type ? for help.\n");
        }
    }

    // Gathers the list rows whose name contains the typed text. One match, or a name equal to the
    // text, is selected at once; several are numbered and the user picks one. Each way out without
    // a selection leaves the earlier choice in place.
    void Choose(int listId, const std::string& typed, const char* what) {
        const CListBox& list = List(listId);
        std::vector<int> matches;
        int exact = -1;
        for (int i = 0; i < list.GetCount(); ++i) {
            if (!DisplayContains(list.GetText(i), typed)) continue;
            matches.push_back(i);
            // An equal name wins over longer ones that merely contain it: with "North" and "North
            // Supplies" listed, typing "North" takes the first without a question. Of several
            // equal names the first counts, and empty text never counts as equal.
            if (exact < 0 && !typed.empty() && ComparisonForm(DisplayText(list.GetText(i))) == ComparisonForm(typed))
                exact = i;
        }
        if (matches.empty()) {
            std::string msg = std::string("No ") + what + " name contains \"" + DisplayText(typed) + "\".";
            // The account may exist and only be hidden by the expense filter, so the message
            // points to the switch that shows it.
            if (listId == IDC_SN_ACCOUNT_LIST && Checked(IDC_SN_SHOW_EXPENSE_ONLY))
                msg += " Only expense accounts are listed; e lists them all.";
            t_.Print(msg + "\n");
            return;
        }
        if (matches.size() == 1 || exact >= 0) {
            d_.UserSelect(listId, exact >= 0 ? exact : matches.front());
            return;
        }
        std::string out;
        for (size_t n = 0; n < matches.size(); ++n)
            out += "  " + std::to_string(n + 1) + "  " + DisplayText(list.GetText(matches[n])) + "\n";
        out += "Number of the " + std::string(what) + " (Enter keeps the current choice): ";
        t_.Print(out);
        std::string answer;
        if (t_.ReadLine(answer) != CTerminal::ReadResult::Line) {
            t_.Print("\n");
            return;   // the main prompt sees the end of input or the interrupt next
        }
        CString number = TrimBlanks(answer);
        if (number.IsEmpty()) return;
        size_t pick = 0;
        for (char c : number) {
            // The size test comes before the next digit is added, so a long row of digits cannot
            // overflow pick. With 3 matches, "123" reaches 12 and is stopped at the last digit;
            // "12" passes the loop and is refused by the range check below. "2x" falls back to 0,
            // which is refused too.
            if (c < '0' || c > '9' || pick > matches.size()) {
                pick = 0;
                break;
            }
            pick = pick * 10 + static_cast<size_t>(c - '0');
        }
        if (pick < 1 || pick > matches.size()) {
            t_.Print("No such number; the choice stays as it was.\n");
            return;
        }
        // The number counts the matches shown, not the rows of the list: with matches at rows 3, 8
        // and 12, the answer 2 selects row 8.
        d_.UserSelect(listId, matches[pick - 1]);
    }

    CDialog& d_;
    CTerminal& t_;
    // Null when the dialog is of another class; it points to the same object as d_ and is not
    // owned.
    CSelectNameDlg* sel_;
};

}  // namespace

// Returns nothing: the caller finds the outcome in the dialog itself.
void AskOnTerminal(CDialog& dialog, CTerminal& terminal) { CAskDialogue(dialog, terminal).Run(); }
