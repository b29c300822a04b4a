#include "dialogs/qt/qt_list_model.h"

#include <QAbstractItemView>
#include <QFont>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "dialogs/qt/qt_text.h"

ItemsEdit DiffItems(const std::vector<CString>& shown, const std::vector<CString>& wanted) {
    size_t prefix = 0;
    while (prefix < shown.size() && prefix < wanted.size() && shown[prefix] == wanted[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shown.size() - prefix && suffix < wanted.size() - prefix &&
           shown[shown.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix])
        ++suffix;
    return {prefix, shown.size() - prefix - suffix, wanted.size() - prefix - suffix};
}

void ApplyItemsEdit(std::vector<CString>& shown, const std::vector<CString>& wanted, const ItemsEdit& edit) {
    const auto at = static_cast<std::ptrdiff_t>(edit.at);
    shown.erase(shown.begin() + at, shown.begin() + at + static_cast<std::ptrdiff_t>(edit.removed));
    shown.insert(shown.begin() + at, wanted.begin() + at, wanted.begin() + at + static_cast<std::ptrdiff_t>(edit.inserted));
}

ListBoxModel::ListBoxModel(std::vector<CString>& rows, QObject* parent) : QAbstractListModel(parent), rows_(&rows) {
    rows_->clear();
}

ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

void ListBoxModel::SetCount(size_t count) {
    count_ = count;
    if (rows_) rows_->resize(count);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(Count()); }

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || static_cast<size_t>(row) >= Count()) return {};
    return createIndex(row, column);
}

const CString& ListBoxModel::Row(size_t row) const {
    if (leaving_) return (*leaving_)[row < leavingAt_ ? row : row + leavingCount_];
    return (*shown_)[row];
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= Count()) return {};
    return QtDisplayText(Row(static_cast<size_t>(index.row())));
}

void ListBoxModel::Show(const CItemArray& wanted) {
    std::shared_ptr<const CItemArray> shared = wanted.weak_from_this().lock();
    // An array nobody shares (a control's empty list) is copied.
    Show(shared ? std::move(shared) : std::make_shared<const CItemArray>(wanted));
}

void ListBoxModel::Show(const std::vector<CString>& wanted) { Show(std::make_shared<const CItemArray>(wanted)); }

// The rows we keep stand for the rows shown; only their number counts.
void ListBoxModel::Show(std::shared_ptr<const CItemArray> wanted) {
    if (wanted == shown_) return;   // the array shown does not change
    static const CItemArray none;
    const CItemArray& shown = shown_ ? *shown_ : none;
    const ItemsEdit edit = DiffItems(shown, *wanted);
    if (edit.None()) {
        shown_ = std::move(wanted);
        return;
    }
    if (edit.removed == shown.size()) {
        beginResetModel();
        shown_ = std::move(wanted);
        SetCount(shown_->size());
        endResetModel();
        return;
    }
    const int at = static_cast<int>(edit.at);
    if (edit.removed > 0) {
        beginRemoveRows(QModelIndex(), at, at + static_cast<int>(edit.removed) - 1);
        leaving_ = shown_;
        leavingAt_ = edit.at;
        leavingCount_ = edit.removed;
        SetCount(Count() - edit.removed);
        endRemoveRows();
    }
    leaving_.reset();
    shown_ = std::move(wanted);
    if (edit.inserted > 0) {
        // Until they are in, the rows shown are the new ones without them.
        leaving_ = shown_;
        leavingAt_ = edit.at;
        leavingCount_ = edit.inserted;
        beginInsertRows(QModelIndex(), at, at + static_cast<int>(edit.inserted) - 1);
        leaving_.reset();
        SetCount(Count() + edit.inserted);
        endInsertRows();
    }
}

int ListBoxModel::WidestOf(const QFontMetrics& metrics, size_t first, size_t last) const {
    int widest = 0;
    for (size_t row = first; row < last && row < Count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(QtDisplayText(Row(row))));
    return widest;
}

// Measuring every row of a long list is what made it slow to open (half a
// second for 100,000 names: each measure shapes the text), and no bound
// short of that is exact, since a glyph can be many times wider than the
// average. A sum of the characters' own advances comes within kerning of
// the measure, a pixel or two in a name, so every row is estimated that way
// (a table look-up per ASCII byte) and only the widest estimates are
// measured, chosen in linear time. Counting characters instead would miss a
// short name of wide letters. A row still cut shows whole in its tooltip.
namespace {

// The estimates of the arrays shown last, while they live: a dialog opened
// again over the same lists needs no new one.
struct WidestKnown {
    std::weak_ptr<const CItemArray> rows;
    QFont font;
    int height, averageWidth;   // the font's as shown, on the screen it is shown on
    int widest;
};
std::vector<WidestKnown>& Known() {
    static std::vector<WidestKnown> known;
    return known;
}
constexpr size_t kWidestKept = 8;

bool SameArray(const std::weak_ptr<const CItemArray>& a, const std::shared_ptr<const CItemArray>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

int ListBoxModel::WidestEstimated(const QFont& font, const QFontMetrics& metrics) const {
    std::vector<WidestKnown>& known = Known();
    std::erase_if(known, [](const WidestKnown& k) { return k.rows.expired(); });
    const auto same = [&](const WidestKnown& k) {
        return SameArray(k.rows, shown_) && k.font == font && k.height == metrics.height() &&
               k.averageWidth == metrics.averageCharWidth();
    };
    if (shown_ && !leaving_)
        for (const WidestKnown& k : known)
            if (same(k)) return k.widest;
    const int widest = Estimate(metrics);
    if (shown_ && !leaving_) {
        if (known.size() >= kWidestKept) known.erase(known.begin());
        known.push_back({shown_, font, metrics.height(), metrics.averageCharWidth(), widest});
    }
    return widest;
}

int ListBoxModel::Estimate(const QFontMetrics& metrics) const {
    if (Count() <= kMeasuredWidest) return WidestOf(metrics, 0, Count());
    int ascii[128];
    for (int c = 0; c < 128; ++c) ascii[c] = metrics.horizontalAdvance(QChar(c));
    std::vector<std::pair<int, size_t>> estimates;   // estimated width, row
    estimates.reserve(Count());
    for (size_t row = 0; row < Count(); ++row) {
        const CString& bytes = Row(row);
        int width = 0;
        bool plain = true;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 128) {
                plain = false;
                break;
            }
            width += ascii[u];
        }
        if (!plain) {
            width = 0;
            for (const QChar c : QtDisplayText(bytes)) width += metrics.horizontalAdvance(c);
        }
        estimates.emplace_back(width, row);
    }
    std::nth_element(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(kMeasuredWidest - 1),
                     estimates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int widest = 0;
    for (size_t k = 0; k < kMeasuredWidest; ++k)
        widest = std::max(widest, WidestOf(metrics, estimates[k].second, estimates[k].second + 1));
    return widest;
}

WidestRowDelegate::WidestRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view) {
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, view](const QModelIndex&, int first, int last) {
        // A few rows more are measured exactly; many are estimated again.
        const auto* rows = dynamic_cast<const ListBoxModel*>(view->model());
        const size_t count = static_cast<size_t>(last - first + 1);
        if (widest_ >= 0 && rows && count <= kMeasuredWidest)
            widest_ = std::max(widest_, rows->WidestOf(view->fontMetrics(), static_cast<size_t>(first), static_cast<size_t>(last) + 1));
        else
            widest_ = -1;
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { widest_ = -1; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { widest_ = -1; });
}

QSize WidestRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (widest_ < 0) {
        const auto* rows = dynamic_cast<const ListBoxModel*>(index.model());
        widest_ = rows ? rows->WidestEstimated(option.font, option.fontMetrics) : 0;
    }
    const int margins = size.width() - option.fontMetrics.horizontalAdvance(index.data().toString());
    size.setWidth(std::max(size.width(), widest_ + margins));
    return size;
}

ListBoxView::ListBoxView(QWidget* parent) : QListView(parent) {}

int ListBoxView::Rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

QSize ListBoxView::RowSize() const {
    // A change of rows, font or style asks for a layout; QListView's own
    // accessors do the layout that is due first, and so do ours.
    const_cast<ListBoxView*>(this)->executeDelayedItemsLayout();
    if (!row_.isValid()) {
        row_ = QSize(0, 0);
        if (Rows() > 0) {
            // The last row, as QListView takes it for all rows of one size.
            const QModelIndex sample = model()->index(Rows() - 1, modelColumn(), rootIndex());
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            if (QAbstractItemDelegate* delegate = itemDelegateForIndex(sample)) row_ = delegate->sizeHint(option, sample);
        }
    }
    return row_;
}

int ListBoxView::RowWidth() const { return std::max(RowSize().width(), viewport()->width()); }

int ListBoxView::PixelsPerStep() const { return verticalScrollMode() == ScrollPerItem ? RowHeight() : 1; }

int ListBoxView::RowsPerPage() const { return viewport()->height() / RowHeight(); }

int ListBoxView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int ListBoxView::verticalOffset() const { return verticalScrollBar()->value() * PixelsPerStep(); }

int ListBoxView::RowAtContents(const QPoint& point) const {
    if (point.x() < 0 || point.y() < 0 || point.x() >= RowWidth()) return -1;
    const int row = point.y() / RowHeight();
    return row < Rows() ? row : -1;
}

void ListBoxView::doItemsLayout() {
    // The viewport takes its size now, as QListView's layout has it do, so
    // that a selection scrolled to before the dialog shows ends up in view.
    setViewportMargins(viewportMargins());
    row_ = QSize();
    RowSize();
    QAbstractItemView::doItemsLayout();   // the scroll bars, then a repaint
}

QRect ListBoxView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() || index.row() >= Rows())
        return {};
    const int h = RowHeight();
    return QRect(-horizontalOffset(), index.row() * h - verticalOffset(), RowWidth(), h);
}

QModelIndex ListBoxView::indexAt(const QPoint& point) const {
    const int row = RowAtContents(point + QPoint(horizontalOffset(), verticalOffset()));
    return row < 0 ? QModelIndex() : model()->index(row, modelColumn(), rootIndex());
}

// QListView's choice: a row above the window comes to its top, one below to
// its bottom, whole; a visible row leaves the list where it is. Scrolling
// never moves the list sideways.
void ListBoxView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn()) return;
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
        viewport()->update(rect);
        return;
    }
    verticalScrollBar()->setValue(VerticalScrollToValue(index.row(), rect, hint));
}

int ListBoxView::VerticalScrollToValue(int row, const QRect& rect, ScrollHint hint) const {
    const QRect area = viewport()->rect();
    const int value = verticalScrollBar()->value();
    if (hint == EnsureVisible) {
        if (rect.top() < area.top()) hint = PositionAtTop;
        else if (rect.bottom() > area.bottom()) hint = PositionAtBottom;
        else return value;
    }
    if (verticalScrollMode() == ScrollPerPixel) {
        switch (hint) {
        case PositionAtTop: return value + rect.top();
        case PositionAtBottom: return value + std::min(rect.top(), rect.bottom() - area.height() + 1);
        default: return value + rect.top() - (area.height() - rect.height()) / 2;
        }
    }
    // The first row of a window that ends with this one, whole.
    const int top = std::max(0, row - std::max(1, RowsPerPage()) + 1);
    switch (hint) {
    case PositionAtTop: return row;
    case PositionAtBottom: return top;
    default: return (row + top) / 2;
    }
}

void ListBoxView::scrollContentsBy(int dx, int dy) {
    // The vertical bar counts rows, unless it scrolls by pixels.
    viewport()->scroll(dx, dy * PixelsPerStep());
}

void ListBoxView::updateGeometries() {
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    const int rows = Rows();
    if (geometry().isEmpty() || rows <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        const QSize row = RowSize();
        const QSize contents(row.width(), rows * RowHeight());
        const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();
        // With both bars as needed, a bar that only the other's room would
        // call for stays away (else they would show and hide by turns).
        const bool bothAsNeeded =
            horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const bool downWanted = contents.height() > room.height();
        const bool acrossWanted = contents.width() > room.width() - (downWanted ? down->width() : 0);
        across->setSingleStep(row.width());
        across->setPageStep(viewport()->width());
        if (bothAsNeeded && !acrossWanted) across->setRange(0, 0);
        else across->setRange(0, contents.width() - viewport()->width());
        if (verticalScrollMode() == ScrollPerItem) {
            // Rows, as many to a page as show whole; all of them when they fit.
            const int page = contents.height() <= viewport()->height() ? rows + 1 : viewport()->height() / RowHeight();
            down->setSingleStep(1);
            down->setPageStep(page);
            down->setRange(0, rows - page);
        } else {
            const bool downWantedBeside = contents.height() > room.height() - (contents.width() > room.width() ? across->height() : 0);
            down->setSingleStep(RowHeight());
            down->setPageStep(viewport()->height());
            if (bothAsNeeded && !downWantedBeside) down->setRange(0, 0);
            else down->setRange(0, contents.height() - viewport()->height());
        }
    }
    QAbstractItemView::updateGeometries();
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) across->setRange(0, 0);
}

// As QListView moves in one column: by rows, by pages of the rows that show
// whole less one, to the ends; Left and Right stay.
QModelIndex ListBoxView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = Rows();
    if (rows <= 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return model()->index(0, modelColumn(), rootIndex());
    int row = current.row();
    const int page = RowsPerPage();
    const bool pageIsARow = RowHeight() >= viewport()->height();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = std::max(0, row - 1); break;
    case MoveDown:
    case MoveNext: row = std::min(rows - 1, row + 1); break;
    case MovePageUp: row = std::max(0, pageIsARow ? row - 1 : row - page + 1); break;
    case MovePageDown: row = std::min(rows - 1, pageIsARow ? row + 1 : row + page - 1); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight: break;
    }
    return model()->index(row, modelColumn(), rootIndex());
}

// A click selects the row under it; a rectangle from a drag selects the
// rows it crosses; one from Shift and a key or click, the rows between its
// corners (or the one corner on a row).
void ListBoxView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    const QPoint offset(horizontalOffset(), verticalOffset());
    int first = -1, last = -1;
    if (rect.width() == 1 && rect.height() == 1) {
        first = last = RowAtContents(rect.topLeft() + offset);
    } else if (state() == DragSelectingState) {
        const QRect crossed = rect.normalized().translated(offset) & QRect(0, 0, RowWidth(), Rows() * RowHeight());
        if (!crossed.isEmpty()) {
            first = crossed.top() / RowHeight();
            last = crossed.bottom() / RowHeight();
        }
    } else {
        const int a = RowAtContents(rect.topLeft() + offset), b = RowAtContents(rect.bottomRight() + offset);
        first = a >= 0 && b >= 0 ? std::min(a, b) : std::max(a, b);
        last = a >= 0 && b >= 0 ? std::max(a, b) : first;
    }
    QItemSelection selection;
    if (first >= 0)
        selection.select(model()->index(first, modelColumn(), rootIndex()), model()->index(last, modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ListBoxView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int h = RowHeight();
    const int top = verticalOffset() / h, bottom = (verticalOffset() + viewport()->height()) / h;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        region += QRect(-horizontalOffset(), first * h - verticalOffset(), RowWidth(), (last - first + 1) * h);
    }
    return region;
}

bool ListBoxView::viewportEvent(QEvent* event) {
    // The row under the mouse, as the style may show it.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
    case QEvent::HoverLeave:
    case QEvent::Leave: hover_ = QPersistentModelIndex(); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void ListBoxView::paintEvent(QPaintEvent* event) {
    const int rows = Rows();
    if (rows <= 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const int h = RowHeight();
    const QRect dirty = event->rect().translated(horizontalOffset(), verticalOffset());
    const int first = std::max(0, dirty.top() / h), last = std::min(rows - 1, dirty.bottom() / h);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    QItemSelectionModel* selections = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            } else {
                option.palette.setCurrentColorGroup(QPalette::Normal);
            }
        }
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        option.features.setFlag(QStyleOptionViewItem::Alternate, alternatingRowColors() && (row & 1));
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index)) delegate->paint(&painter, option, index);
    }
}
