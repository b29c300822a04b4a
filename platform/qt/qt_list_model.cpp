#include "platform/qt/qt_list_model.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <algorithm>
#include <utility>

#include "platform/qt/qt_text.h"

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

int ListBoxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    return QtDisplayText(rows_[static_cast<size_t>(index.row())]);
}

void ListBoxModel::Show(const std::vector<CString>& wanted) {
    const ItemsEdit edit = DiffItems(rows_, wanted);
    if (edit.None()) return;
    if (edit.removed == rows_.size()) {
        beginResetModel();
        rows_ = wanted;
        endResetModel();
        return;
    }
    const int at = static_cast<int>(edit.at);
    if (edit.removed > 0) {
        beginRemoveRows(QModelIndex(), at, at + static_cast<int>(edit.removed) - 1);
        ApplyItemsEdit(rows_, wanted, {edit.at, edit.removed, 0});
        endRemoveRows();
    }
    if (edit.inserted > 0) {
        beginInsertRows(QModelIndex(), at, at + static_cast<int>(edit.inserted) - 1);
        ApplyItemsEdit(rows_, wanted, {edit.at, 0, edit.inserted});
        endInsertRows();
    }
}

int ListBoxModel::WidestOf(const QFontMetrics& metrics, size_t first, size_t last) const {
    int widest = 0;
    for (size_t row = first; row < last && row < rows_.size(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(QtDisplayText(rows_[row])));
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
int ListBoxModel::WidestEstimated(const QFontMetrics& metrics) const {
    if (rows_.size() <= kMeasuredWidest) return WidestOf(metrics, 0, rows_.size());
    int ascii[128];
    for (int c = 0; c < 128; ++c) ascii[c] = metrics.horizontalAdvance(QChar(c));
    std::vector<std::pair<int, size_t>> estimates;   // estimated width, row
    estimates.reserve(rows_.size());
    for (size_t row = 0; row < rows_.size(); ++row) {
        const CString& bytes = rows_[row];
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
        widest_ = rows ? rows->WidestEstimated(option.fontMetrics) : 0;
    }
    const int margins = size.width() - option.fontMetrics.horizontalAdvance(index.data().toString());
    size.setWidth(std::max(size.width(), widest_ + margins));
    return size;
}
