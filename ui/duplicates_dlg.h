#pragma once
// The question before a conversion whose input holds transactions converted
// before: convert them all again, leave them out, or cancel. It names how
// many and lists the first few.
#include <vector>

#include "dialogs/dialog.h"
#include "engine/duplicates.h"

const DialogTemplate& DuplicatesTemplate();

class CDuplicatesDlg : public CDialog {
public:
    enum : int { IDC_DUP_TEXT = 1001, IDC_DUP_LIST = 1002, IDC_DUP_CONVERT_ALL = 1003, IDC_DUP_LEAVE_OUT = 1004 };
    static constexpr size_t kListed = 5;   // the first few; a line counts the rest

    explicit CDuplicatesDlg(CDialog* parent = nullptr);
    void SetDuplicates(const std::vector<CRecordPrint>& duplicates) { Duplicates = duplicates; }
    bool OnInitDialog() override;
    // Help on the conversion's messages: the dialog has no topic of its own.
    void OnHelp() override;

    // Shows the dialog and turns its answer into the guard's decision.
    CDuplicateGuard::Decision Ask();

private:
    std::vector<CRecordPrint> Duplicates;
};
