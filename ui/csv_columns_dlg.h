#pragma once
// "Columns of the CSV File": what a CSV file leaves open, put to the user.
// Which column holds the date, the payee, the amount (or the debits and the
// credits), the memo, the number and the category; the order of day and
// month when the dates fit more than one; how the file shows a charge when
// its one amount column does not say. Beside the choices, the first rows as
// the choice reads them, following every change.
#include <vector>

#include "dialogs/dialog.h"
#include "engine/card_input.h"

// What the lists call the columns: the header's names, else "Column 1", ...
std::vector<CString> CsvColumnNames(const CCsvQuestion& question);

// The date order and the sign rule have their rows only when they are open.
DialogTemplate CsvColumnsTemplate(bool dateOrderOpen, bool chargesOpen);

class CCsvColumnsDlg : public CDialog {
public:
    enum : int {
        IDC_CSV_TEXT = 1001,
        IDC_CSV_DATE = 1010,
        IDC_CSV_PAYEE = 1011,
        IDC_CSV_AMOUNT = 1012,
        IDC_CSV_DEBIT = 1013,
        IDC_CSV_CREDIT = 1014,
        IDC_CSV_MEMO = 1015,
        IDC_CSV_NUMBER = 1016,
        IDC_CSV_CATEGORY = 1017,
        IDC_CSV_DATE_ORDER = 1020,
        IDC_CSV_CHARGES_TEXT = 1021,
        IDC_CSV_POSITIVE = 1022,
        IDC_CSV_NEGATIVE = 1023,
        IDC_CSV_PREVIEW_TEXT = 1030,
        IDC_CSV_PREVIEW = 1031,
    };
    // The columns of the preview.
    enum Column : int { kDate, kPayee, kAmount, kInFile };

    explicit CCsvColumnsDlg(const CCsvQuestion& question, CDialog* parent = nullptr);
    bool OnInitDialog() override;
    // Refused, with a message, while the choice cannot read the file.
    void OnOK() override;

    // The layout as the controls give it now: the question's, with the
    // columns (from 1), the date order and the sign rule chosen.
    CCsvLayout Chosen() const;
    void UpdatePreview();

    // After OK.
    CCsvLayout Layout;

private:
    CCsvQuestion Question;
    std::vector<CDateOrder> Orders;   // the items of the date-order list; empty when it is known
};
