#pragma once
// "Preview": how the input would resolve, one row per distinct payee and
// category text, in a list the user may make larger and sort by any column
// (by count and by how each text resolves, above all). Read only.
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/list_ctrl.h"
#include "engine/resolution_report.h"

const DialogTemplate& PreviewTemplate();

class CPreviewDlg : public CDialog {
public:
    enum : int { IDC_PV_SUMMARY = 1001, IDC_PV_LIST = 1002 };
    enum Column : int { kKind, kText, kCount, kName, kHow };

    explicit CPreviewDlg(CDialog* parent = nullptr);
    void SetReport(const CResolutionReport& report) { Report = report; }
    bool OnInitDialog() override;
    void OnHelp() override;

    // A click on a heading: sorted by that column, again for the other way.
    void OnColumnClick();
    void SortBy(int column, bool ascending);

private:
    struct Line {
        CListCtrl::Row cells;
        size_t order = 0;   // payees first, each kind in the file's order
        int count = 0;
        ResolutionHow how = ResolutionHow::Ask;
    };
    CResolutionReport Report;
    std::vector<Line> Lines;
};
