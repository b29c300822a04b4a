#pragma once
// A list view in report style: rows of text under column headings, read
// only. A click on a heading tells the dialog (NotifyCode::ColumnClick); the
// dialog sorts the rows itself and sets the heading's sort mark, so sorting
// is the dialog's own logic and runs without a display.
#include <vector>

#include "dialogs/dialog.h"

struct CListColumn {
    CString heading;
    int width = 0;              // dialog units
    bool alignRight = false;    // numbers
};

class CListCtrl : public CWndControl {
public:
    using Row = std::vector<CString>;

    int InsertColumn(const CListColumn& column);   // appended; returns its index
    const std::vector<CListColumn>& Columns() const { return columns_; }
    // The whole table at once; a row shorter than the columns shows empty cells.
    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    CString GetItemText(int row, int column) const;

    // The heading that shows the sort mark (-1: none) and its direction.
    void SetSortMark(int column, bool ascending);
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // The user clicked a heading: remembered, then the dialog is told.
    void UserClickColumn(int column);
    int ClickedColumn() const { return clickedColumn_; }

protected:
    void CopyStateFrom(const CWndControl& from) override;

private:
    std::vector<CListColumn> columns_;
    std::vector<Row> rows_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    int clickedColumn_ = -1;
};
