#pragma once
// A list box's items as a Qt model, and the view that shows them: each asks
// only for the rows shown, so a list of 100,000 names costs little more to
// open than a short one.
#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <algorithm>
#include <memory>
#include <vector>

#include "dialogs/dialog.h"
#include "platform/cstring.h"

class QAbstractItemView;
class QFont;
class QFontMetrics;

// The part of a shown item list that differs from the wanted one: rows
// [at, at + removed) go, wanted rows [at, at + inserted) come in their place.
struct ItemsEdit {
    size_t at = 0, removed = 0, inserted = 0;
    bool None() const { return removed == 0 && inserted == 0; }
};
ItemsEdit DiffItems(const std::vector<CString>& shown, const std::vector<CString>& wanted);
// The same edit on our copy: no copy of the whole list per change.
void ApplyItemsEdit(std::vector<CString>& shown, const std::vector<CString>& wanted, const ItemsEdit& edit);

// How many of the items estimated widest are measured for the widest row.
constexpr size_t kMeasuredWidest = 256;

class ListBoxModel : public QAbstractListModel {
public:
    // `rows` is a record of the rows shown: it holds as many entries as the
    // list shows (their text lives in the arrays shown). Without one the
    // model counts its rows alone: a dialog opened over 100,000 names then
    // makes no array of as many empty strings each time.
    ListBoxModel(std::vector<CString>& rows, QObject* parent);
    explicit ListBoxModel(QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The base class's answer without its two virtual calls: a view lays
    // out a long list asking for the index of every row.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Brings the rows in line with `wanted` by removing and inserting only
    // what differs; a refill of every row is one reset. A control's own
    // array is shown as it is, not copied.
    void Show(const CItemArray& wanted);
    void Show(const std::vector<CString>& wanted);
    // The widest of the kMeasuredWidest items estimated widest; the same
    // array in the same font is estimated once.
    int WidestEstimated(const QFont& font, const QFontMetrics& metrics) const;
    // The widest of rows [first, last).
    int WidestOf(const QFontMetrics& metrics, size_t first, size_t last) const;

private:
    void Show(std::shared_ptr<const CItemArray> wanted);
    const CString& Row(size_t row) const;
    int Estimate(const QFontMetrics& metrics) const;
    size_t Count() const { return count_; }
    void SetCount(size_t count);

    std::vector<CString>* rows_ = nullptr;
    size_t count_ = 0;
    std::shared_ptr<const CItemArray> shown_;
    // While rows go: the array they go from, and where.
    std::shared_ptr<const CItemArray> leaving_;
    size_t leavingAt_ = 0, leavingCount_ = 0;
};

// A list that lays out its rows by one row's size (uniform sizes, for long
// lists) would not scroll to the end of a longer row: every row is as wide
// as the widest, worked out again when the rows change.
class WidestRowDelegate : public QStyledItemDelegate {
public:
    explicit WidestRowDelegate(QAbstractItemView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable int widest_ = -1;
};

// A list box's rows placed by arithmetic: each row is as high as the first
// and as wide as the widest, so where a row is follows from its number, and
// opening, scrolling and painting touch only the rows shown. QListView keeps
// the place of every row, laid out anew at each opening (2.7 ms for 100,000
// names). Rows go from top to bottom in one column, as a list box has them;
// scrolling, keys and selection by the mouse are QListView's, row for row.
class ListBoxView : public QListView {
public:
    explicit ListBoxView(QWidget* parent);
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;

private:
    int Rows() const;
    // The size of a row, measured on the first layout after a change.
    QSize RowSize() const;
    int RowHeight() const { return std::max(1, RowSize().height()); }
    int RowWidth() const;   // at least the viewport's width
    int PixelsPerStep() const;
    // The row at a point of the contents (not the viewport); -1 for none.
    int RowAtContents(const QPoint& point) const;
    int RowsPerPage() const;
    int VerticalScrollToValue(int row, const QRect& rect, ScrollHint hint) const;

    mutable QSize row_;   // invalid: to be measured
    QPersistentModelIndex hover_;
};
