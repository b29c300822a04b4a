/*
 * Builds a tree widget used as a flat, read-only table and brings it in line with a list control's
 * state. Data flows from control to widget: each sync compares the displayed texts with the
 * control's and rebuilds the headings or the rows when they differ. Clicks flow back through the
 * callback given at creation, and the order of rows is left to whoever handles it.
 */
#include "dialogs/qt/qt_list_view.h"

#include <QHeaderView>

#include "dialogs/qt/qt_text.h"

namespace {

Qt::Alignment CellAlignment(const CListColumn& column) {
    return (column.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Compares count and heading text, not width or alignment, so a change in those alone does not
// count as a difference.
bool ColumnsShown(const CListCtrl& control, const QTreeWidget& widget) {
    const auto& columns = control.Columns();
    if (widget.columnCount() != static_cast<int>(columns.size())) return false;
    for (size_t c = 0; c < columns.size(); ++c)
        if (widget.headerItem()->text(static_cast<int>(c)) != QtDisplayText(columns[c].heading)) return false;
    return true;
}

// Walks the widget's own columns, so the headings must be in line before this is asked. The row
// count is compared first, which keeps the item look-ups in range.
bool RowsShown(const CListCtrl& control, const QTreeWidget& widget) {
    const auto& rows = control.Rows();
    if (widget.topLevelItemCount() != static_cast<int>(rows.size())) return false;
    for (int r = 0; r < widget.topLevelItemCount(); ++r)
        for (int c = 0; c < widget.columnCount(); ++c)
            if (widget.topLevelItem(r)->text(c) != QtDisplayText(control.GetItemText(r, c))) return false;
    return true;
}

}  // namespace

QTreeWidget* MakeListViewWidget(QWidget* parent, std::function<void(int column)> onColumnClick) {
    auto* view = new QTreeWidget(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(false);   // the dialog sorts, the heading only shows it
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    // With the view as context the connection ends when the view is destroyed; whatever the
    // callback captures must live that long.
    QObject::connect(header, &QHeaderView::sectionClicked, view, [onColumnClick](int column) { onColumnClick(column); });
    return view;
}

void SyncListViewWidget(const CListCtrl& control, QTreeWidget& widget, const DialogBaseUnits& base) {
    const auto& columns = control.Columns();
    // Widths are set just when the headings change, so a column the user has dragged keeps its
    // width through later syncs.
    if (!ColumnsShown(control, widget)) {
        QStringList headings;
        for (const CListColumn& column : columns) headings << QtDisplayText(column.heading);
        widget.setColumnCount(static_cast<int>(columns.size()));
        widget.setHeaderLabels(headings);
        for (size_t c = 0; c < columns.size(); ++c) {
            widget.headerItem()->setTextAlignment(static_cast<int>(c), CellAlignment(columns[c]));
            if (columns[c].width > 0)
                widget.setColumnWidth(static_cast<int>(c), DialogUnitsToPixels(columns[c].width, base.x, 4));
        }
    }
    // One differing cell refills every row. Clearing deletes the old items and the selection with
    // them, hence the comparison first.
    if (!RowsShown(control, widget)) {
        widget.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(control.GetItemCount());
        for (int r = 0; r < control.GetItemCount(); ++r) {
            auto* item = new QTreeWidgetItem;
            for (size_t c = 0; c < columns.size(); ++c) {
                const int column = static_cast<int>(c);
                item->setText(column, QtDisplayText(control.GetItemText(r, column)));
                item->setTextAlignment(column, CellAlignment(columns[c]));
            }
            items.push_back(item);
        }
        // The widget takes ownership of the items here, added in one call rather than row by row.
        widget.addTopLevelItems(items);
    }
    QHeaderView* header = widget.header();
    // A negative sort column means no mark; column 0 is a valid one.
    const bool marked = control.SortColumn() >= 0;
    if (header->isSortIndicatorShown() != marked) header->setSortIndicatorShown(marked);
    const Qt::SortOrder order = control.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (marked && (header->sortIndicatorSection() != control.SortColumn() || header->sortIndicatorOrder() != order))
        header->setSortIndicator(control.SortColumn(), order);
}
