#include "dialogs/qt/qt_list_model.h"

#include <QAbstractItemView>
#include <QFont>
#include <QFontMetrics>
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

ListBoxModel::ListBoxModel(std::vector<CString>& rows, QObject* parent) : QAbstractListModel(parent), rows_(rows) {}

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
        rows_.assign(shown_->size(), CString());
        endResetModel();
        return;
    }
    const int at = static_cast<int>(edit.at);
    if (edit.removed > 0) {
        beginRemoveRows(QModelIndex(), at, at + static_cast<int>(edit.removed) - 1);
        leaving_ = shown_;
        leavingAt_ = edit.at;
        leavingCount_ = edit.removed;
        rows_.resize(rows_.size() - edit.removed);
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
        rows_.resize(rows_.size() + edit.inserted);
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
