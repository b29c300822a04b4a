/*
 * Holds the table as plain data and calls Changed() after each setter. A heading click changes
 * neither rows nor sort mark here; it is stored and passed to the owning dialog, which answers
 * through SetRows and SetSortMark.
 */
#include "dialogs/list_ctrl.h"

int CListCtrl::InsertColumn(const CListColumn& column) {
    columns_.push_back(column);
    Changed();
    return static_cast<int>(columns_.size()) - 1;
}

void CListCtrl::SetRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    Changed();
}

CString CListCtrl::GetItemText(int row, int column) const {
    // Negative indexes must go before the casts to size_t, which would turn -1 into a huge number.
    if (row < 0 || row >= GetItemCount() || column < 0) return CString();
    const Row& r = rows_[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : CString();
}

void CListCtrl::SetSortMark(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    Changed();
}

void CListCtrl::UserClickColumn(int column) {
    CDialog* owner = Owner();
    if (!owner || !owner->IsRunning() || owner->HasEnded() || !IsWindowEnabled()) return;
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    // Stored before the notification, so the dialog's handler can already read it through
    // ClickedColumn().
    clickedColumn_ = column;
    owner->SendNotify(GetDlgCtrlID(), NotifyCode::ColumnClick);
}

void CListCtrl::CopyStateFrom(const CWndControl& from) {
    CWndControl::CopyStateFrom(from);
    if (auto* l = dynamic_cast<const CListCtrl*>(&from)) {
        columns_ = l->columns_;
        rows_ = l->rows_;
        sortColumn_ = l->sortColumn_;
        sortAscending_ = l->sortAscending_;
    }
}
