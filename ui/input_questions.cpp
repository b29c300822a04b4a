/*
 * Puts the questions a conversion raises to the user through modal windows and keeps each reply in
 * answers_. The two dialogs write their result and answers_ only after OK. Cancel returns false
 * and leaves both as they were, so an abandoned question adds no setting.
 */
#include "ui/input_questions.h"

#include <string>

#include "dialogs/msgbox.h"
#include "ui/csv_columns_dlg.h"
#include "ui/resources.h"
#include "ui/statement_dlg.h"

bool CWindowInputQuestions::ChooseStatement(const CString&, const std::vector<CStatementChoice>& statements,
                                            size_t& chosen) {
    CStatementDlg dialog(GetMainWindow());
    dialog.SetStatements(statements);
    if (dialog.DoModal() != IDOK) return false;
    // The index is handed back even if it lies outside the list; only the lookup below needs the
    // bound.
    chosen = dialog.Chosen;
    // The whole account number: it names the one statement whatever the others are.
    if (chosen < statements.size()) answers_.statement = statements[chosen].accountId;
    return true;
}

bool CWindowInputQuestions::CompleteCsvLayout(const CCsvQuestion& question, CCsvLayout& layout) {
    CCsvColumnsDlg dialog(question, GetMainWindow());
    if (dialog.DoModal() != IDOK) return false;
    layout = dialog.Layout;
    answers_.mapGiven = true;
    answers_.map = layout;
    answers_.dateOrder = layout.DateOrder;
    answers_.charges = layout.Charges;
    return true;
}

CString CWindowInputQuestions::BadRowLines(const std::vector<CInputBadRow>& rows) {
    CString lines;
    // The line break goes before each row but the first, so the text never ends in one. Twelve
    // rows give ten lines and "and 2 more"; exactly ten give no last line.
    for (size_t i = 0; i < rows.size() && i < kRowsNamed; ++i)
        lines += (i == 0 ? "" : "\n") + CString("line ") + std::to_string(rows[i].line) + ": " + rows[i].what;
    if (rows.size() > kRowsNamed) lines += "\nand " + std::to_string(rows.size() - kRowsNamed) + " more";
    return lines;
}

bool CWindowInputQuestions::GoOnWithoutBadRows(const CString&, const std::vector<CInputBadRow>& rows, bool skipGiven) {
    if (skipGiven) return true;
    const bool goOn = AfxMessageBoxFormat(IDS_BAD_ROWS, STYLE_WARN_QUESTION, HELP_TOPIC_MESSAGES,
                                          {static_cast<long long>(rows.size()), BadRowLines(rows)}) == IDYES;
    // Unlike a cancelled dialog, a No is recorded too, as false. When skipGiven is set, no box
    // appears and this setting is not touched.
    answers_.skipBadRows = goOn;
    return goOn;
}
