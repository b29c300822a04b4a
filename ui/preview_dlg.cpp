/*
 * Shows a resolution report as a summary and a sortable list. SetReport has to come before
 * DoModal, because OnInitDialog turns the report into Lines once. From then on each sort reorders
 * Lines and refills the whole list from it, so the list control holds only copies of the cells.
 */
#include "ui/preview_dlg.h"

#include <algorithm>
#include <string>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "ui/resources.h"

const DialogTemplate& PreviewTemplate() {
    using K = ControlKind;
    using D = CPreviewDlg;
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.resourceId = IDD_PREVIEW;
        t.caption = "Preview of the Conversion";
        t.cx = 360;
        t.cy = 212;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME;
        // Controls and growth entries match by position, so a control added here needs its entry
        // below at the same place. Growth counts in halves for left, top, right and bottom: with
        // 40 units more width, the list's right edge moves 40 while both sides of Close move 40,
        // which shifts it without stretching.
        t.controls = {
            {D::IDC_PV_SUMMARY, K::Static, "", 7, 7, 346, 20, 0, 0},
            {D::IDC_PV_LIST, K::ListView, "", 7, 30, 346, 155, WS_BORDER | WS_TABSTOP, 0},
            {IDCANCEL, K::PushButton, "Close", 303, 191, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        };
        // The summary widens, the list takes all the room, Close keeps to the corner.
        t.growth = {{0, 0, 2, 0}, {0, 0, 2, 2}, {2, 2, 2, 2}};
        return t;
    }();
    return tpl;
}

CPreviewDlg::CPreviewDlg(CDialog* parent) : CDialog(PreviewTemplate(), parent) {
    OnNotify(IDC_PV_LIST, NotifyCode::ColumnClick, [this] { OnColumnClick(); });
}

bool CPreviewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const CResolutionReport& r = Report;
    CString summary = std::to_string(r.transactions) + (r.transactions == 1 ? " transaction: " : " transactions: ") +
                      std::to_string(r.withoutQuestion) + " without a question, " + std::to_string(r.bothGuessed) +
                      " with a best guess for both names, " + std::to_string(r.needChoice) +
                      (r.needChoice == 1 ? " that needs a choice.\n" : " that need a choice.\n");
    // An unreadable history is told apart from a count of zero, which would wrongly say that
    // nothing was converted before.
    summary += r.duplicatesKnown ? "Converted before: " + std::to_string(r.duplicates) + "."
                                 : "Converted before: not known, because " + r.ledgerProblem + ".";
    GetDlgItem(IDC_PV_SUMMARY)->SetWindowText(summary);

    auto& list = Item<CListCtrl>(IDC_PV_LIST);
    // The columns must stand in the order of the Column enum and of the cells filled below, since
    // SortBy uses a clicked column's number as an index into the cells.
    list.InsertColumn({"Kind", 38, false});
    list.InsertColumn({"Text", 112, false});
    list.InsertColumn({"Count", 28, true});
    list.InsertColumn({"Resolves To", 112, false});
    list.InsertColumn({"How", 44, false});
    Lines.clear();
    for (const auto* rows : {&r.payees, &r.categories}) {
        for (const CResolutionRow& row : *rows) {
            Line line;
            line.cells = {rows == &r.payees ? "Payee" : "Category", row.text, std::to_string(row.count), row.name,
                          ResolutionHowName(row.how, true)};
            // Numbered across both kinds: three payees and two categories get 0 to 2 and 3 to 4.
            // Sorting by this number alone therefore groups the kinds.
            line.order = Lines.size();
            // Kept as a number beside its text, because as text "10" would sort before "9".
            line.count = row.count;
            line.how = row.how;
            Lines.push_back(std::move(line));
        }
    }
    // No column has the number -1, so every key is equal and the report's order stands.
    SortBy(-1, true);
    return true;
}

void CPreviewDlg::OnHelp() { WinHelp(HELP_TOPIC_MESSAGES, HELP_CONTEXT); }

void CPreviewDlg::OnColumnClick() {
    const auto& list = Item<CListCtrl>(IDC_PV_LIST);
    // The first click on Count sorts descending, a second one ascending; on the other headings it
    // is the reverse.
    const int column = list.ClickedColumn();
    // The largest counts come first; everything else from its start.
    const bool ascending = column == list.SortColumn() ? !list.SortAscending() : column != kCount;
    SortBy(column, ascending);
}

void CPreviewDlg::SortBy(int column, bool ascending) {
    auto key = [column](const Line& a, const Line& b) -> int {
        switch (column) {
        case kCount: return a.count < b.count ? -1 : a.count > b.count;
        // Follows the numeric order of the enum, not the wording shown in the column.
        case kHow: return static_cast<int>(a.how) - static_cast<int>(b.how);
        // No two lines share an order, so descending turns the whole list round: categories first,
        // each kind from its end.
        case kKind: return a.order < b.order ? -1 : a.order > b.order;
        case kText:
        case kName: return CompareSortOrder(a.cells[static_cast<size_t>(column)], b.cells[static_cast<size_t>(column)]);
        default: return 0;   // the file's order
        }
    };
    // Equal keys keep the file's order, whichever way the column runs.
    std::stable_sort(Lines.begin(), Lines.end(), [&](const Line& a, const Line& b) {
        // Only the key is reversed, never the tie. Counts 5, 2, 5 in the file's order 0, 1, 2 give
        // 0, 2, 1 descending and 1, 0, 2 ascending.
        const int k = key(a, b);
        if (k != 0) return ascending ? k < 0 : k > 0;
        return a.order < b.order;
    });
    std::vector<CListCtrl::Row> rows;
    rows.reserve(Lines.size());
    // Copied, not moved: Lines needs its cells again for the next sort.
    for (const Line& line : Lines) rows.push_back(line.cells);
    auto& list = Item<CListCtrl>(IDC_PV_LIST);
    list.SetRows(std::move(rows));
    list.SetSortMark(column, ascending);
}
