#pragma once
// "Choose a Card Statement": an OFX file with several card statements is
// converted one statement at a time; the user picks it by the last four
// digits of its account and its number of transactions.
#include <vector>

#include "dialogs/dialog.h"
#include "engine/card_input.h"

const DialogTemplate& StatementTemplate();

class CStatementDlg : public CDialog {
public:
    enum : int { IDC_ST_TEXT = 1001, IDC_ST_LIST = 1002 };

    explicit CStatementDlg(CDialog* parent = nullptr);
    void SetStatements(const std::vector<CStatementChoice>& statements) { Statements = statements; }
    bool OnInitDialog() override;
    void OnOK() override;

    // A line of the list: "...1234 (12 transactions)".
    static CString LineOf(const CStatementChoice& statement);

    // After OK: the position of the chosen statement.
    size_t Chosen = 0;

private:
    std::vector<CStatementChoice> Statements;
};
