// The widgets that mirror a dialog's controls: made from the template, kept
// in line with the controls, and turning what the user does into the
// dialog's User* calls.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <algorithm>

#include "dialogs/qt/qt_list_model.h"
#include "dialogs/qt/qt_list_view.h"
#include "dialogs/qt/qt_text.h"
#include "qt_dialog_view.h"

namespace {

constexpr unsigned kStaticTypeMask = 0x1F;
constexpr unsigned kEditAlignMask = 0x3;
constexpr unsigned kButtonTypeMask = 0xF;
constexpr unsigned kListMultipleSel = 0x0008;

// Combo boxes report the opening of their list, as CBN_DROPDOWN does.
class DropDownCombo : public QComboBox {
public:
    DropDownCombo(QWidget* parent, std::function<void()> onDropDown)
        : QComboBox(parent), onDropDown_(std::move(onDropDown)) {}
    void showPopup() override {
        QPointer<DropDownCombo> self(this);
        if (onDropDown_) onDropDown_();
        if (self) QComboBox::showPopup();
    }

private:
    std::function<void()> onDropDown_;
};

// Greedy word wrap for a check box whose text must stay inside its rectangle.
QString WrapToWidth(const QString& text, const QFontMetrics& fm, int width) {
    auto measure = [&fm](const QString& s) { return fm.horizontalAdvance(QtDisplayText(StripMnemonics(QtBytes(s)))); };
    QString out, line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && measure(candidate) > width) {
            out += line + QLatin1Char('\n');
            line = word;
        } else {
            line = candidate;
        }
    }
    return out + line;
}

// A centred text is centred on what it shows: blanks at the end of a line
// (the templates pad some texts with them) would pull it to the left.
QString WithoutTrailingBlanks(QString text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t'))) --end;
        line.truncate(end);
    }
    return lines.join(QLatin1Char('\n'));
}

// Brings a combo box's item list in line with the control's, touching only
// the part that differs, and that in one call each for the rows that go and
// the rows that come: adding one item to a long list stays cheap, and a
// refill reaches the widget whole.
void SyncComboItems(std::vector<CString>& shown, const std::vector<CString>& wanted, QComboBox& widget) {
    const ItemsEdit edit = DiffItems(shown, wanted);
    if (edit.None()) return;
    if (edit.removed == shown.size()) widget.clear();
    else if (edit.removed > 0) widget.model()->removeRows(static_cast<int>(edit.at), static_cast<int>(edit.removed));
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(edit.inserted));
    for (size_t k = edit.at; k < edit.at + edit.inserted; ++k) texts.push_back(QtDisplayText(wanted[k]));
    if (!texts.isEmpty()) widget.insertItems(static_cast<int>(edit.at), texts);
    ApplyItemsEdit(shown, wanted, edit);
}

}  // namespace

// A read-only field whose text is wider than the field shows it whole as its tooltip.
void UpdateOverflowTooltip(QLineEdit& edit) {
    const int room = edit.contentsRect().width() - 6;   // the frame's and the text's margins
    const QString text = edit.text();
    const QString tip = edit.isReadOnly() && edit.fontMetrics().horizontalAdvance(text) > room ? text : QString();
    if (edit.toolTip() != tip) edit.setToolTip(tip);
}

// Shows the item under the mouse whole when the list cannot: longer than
// the list is wide, or scrolled out at the left. True when it was such an item.
bool ShowOverflowingItem(QAbstractItemView& view, const QHelpEvent& help) {
    const QModelIndex index = view.indexAt(help.pos());
    if (!index.isValid()) return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect item = view.visualRect(index);
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int right = item.left() + margin + view.fontMetrics().horizontalAdvance(text) + margin;
    if (item.left() >= 0 && right <= view.viewport()->width()) return false;
    QToolTip::showText(help.globalPos(), text, view.viewport(), item);
    return true;
}

QWidget* CQtDialogView::MakeWidget(Entry& e, const QRect& rect) {
    CWndControl& c = *e.control;
    const ControlTemplate& ct = c.Template();
    const unsigned style = ct.style;
    QWidget* w = nullptr;
    switch (ct.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(client_);
        label->setTextFormat(Qt::PlainText);
        const unsigned type = style & kStaticTypeMask;
        label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        // A text one line high cannot show a second line: never let it wrap
        // away a word that overhangs by a pixel.
        const bool oneLine = rect.height() < 2 * base_.y;
        label->setWordWrap(type != SS_LEFTNOWORDWRAP && !oneLine);
        w = label;
        break;
    }
    case ControlKind::GroupBox: w = new QGroupBox(client_); break;
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(client_);
        edit->setReadOnly(style & ES_READONLY);
        edit->setAlignment((style & kEditAlignMask) == ES_CENTER ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        const int id = ct.id;
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            UserAction([&] { dlg_.UserType(id, QtBytes(text)); });
        });
        w = edit;
        break;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(client_);
        button->setAutoDefault(false);   // Enter is ours: see eventFilter
        button->setDefault((style & kButtonTypeMask) == BS_DEFPUSHBUTTON);
        if (style & BS_ICON) {
            const int side = std::max(8, std::min(rect.width(), rect.height()) - 6);
            button->setIconSize(QSize(side, side));
        }
        const int id = ct.id;
        connect(button, &QPushButton::clicked, this, [this, id] { UserAction([&] { dlg_.UserClick(id); }); });
        w = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(client_);
        const int id = ct.id;
        const bool automatic = (style & kButtonTypeMask) == BS_AUTOCHECKBOX;
        connect(box, &QCheckBox::clicked, this, [this, id, automatic](bool checked) {
            UserAction([&] {
                if (automatic)
                    dlg_.UserSetCheck(id, checked ? CButton::BST_CHECKED : CButton::BST_UNCHECKED);
                else
                    dlg_.UserClick(id);   // the dialog sets the state itself
            });
        });
        w = box;
        break;
    }
    case ControlKind::RadioButton: {
        // The dialog keeps the group's state: Qt's own exclusivity would
        // clear the others before the dialog hears of the click.
        auto* radio = new QRadioButton(client_);
        radio->setAutoExclusive(false);
        const int id = ct.id;
        connect(radio, &QRadioButton::clicked, this, [this, id] { UserAction([&] { dlg_.UserClick(id); }); });
        w = radio;
        break;
    }
    case ControlKind::ListBox: {
        auto* list = new ListBoxView(client_);
        list->setModel(new ListBoxModel(list));
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                               : (style & kListMultipleSel) ? QAbstractItemView::MultiSelection
                                                            : QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (style & WS_HSCROLL) list->setItemDelegate(new WidestRowDelegate(list));
        const size_t index = static_cast<size_t>(&e - entries_.data());
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, index] { OnListSelection(entries_[index]); });
        const int id = ct.id;
        connect(list, &QAbstractItemView::doubleClicked, this, [this, id, index](const QModelIndex& item) {
            if (ItemsPending(entries_[index])) return;
            const int row = item.row();
            UserAction([&] { dlg_.UserDoubleClick(id, row); });
        });
        w = list;
        break;
    }
    case ControlKind::ComboBox: {
        const int id = ct.id;
        const size_t index = static_cast<size_t>(&e - entries_.data());
        auto* combo = new DropDownCombo(client_, [this, id] {
            if (!mirroring_) UserAction([&] { dlg_.SendNotify(id, NotifyCode::DropDown); });
        });
        const bool editable = (style & 0x3) != CBS_DROPDOWNLIST;
        combo->setEditable(editable);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setDuplicatesEnabled(true);
        if (editable) {
            combo->setCompleter(nullptr);   // no inline completion: typed text is the text
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& text) {
                UserAction([&] { dlg_.UserType(id, QtBytes(text)); });
            });
        }
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id, index](int row) {
            if (ItemsPending(entries_[index])) return;
            UserAction([&] { dlg_.UserPickComboItem(id, row); });
        });
        // The template's height includes the opened list; closed, the combo
        // is as tall as the style makes it, the list shows the rest.
        const int closed = std::min(combo->sizeHint().height(), std::max(rect.height(), 1));
        const int row = std::max(1, QFontMetrics(font()).height() + 2);
        combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / row));
        combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
        return combo;
    }
    case ControlKind::ListView: {
        const int id = ct.id;
        w = MakeListViewWidget(client_, [this, id](int column) {
            UserAction([&] {
                if (auto* list = dynamic_cast<CListCtrl*>(dlg_.GetDlgItem(id))) list->UserClickColumn(column);
            });
        });
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(client_);
        bar->setTextVisible(false);
        w = bar;
        break;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(client_);
        // An icon static takes the icon's own size, as on Windows.
        label->setPixmap(IconForResource(ct.iconId).pixmap(32, 32));
        label->setGeometry(rect.x(), rect.y(), 32, 32);
        return label;
    }
    }
    w->setGeometry(rect);
    return w;
}

bool CQtDialogView::ItemsPending(const Entry& e) {
    if (!e.itemsPending) return false;
    // The user acted on items that are no longer the control's: show the
    // real ones and let the user choose again.
    FlushPending();
    return true;
}

void CQtDialogView::OnListSelection(Entry& e) {
    if (mirroring_ || ended_ || ItemsPending(e)) return;
    auto* list = static_cast<QListView*>(e.widget);
    const int id = e.control->GetDlgCtrlID();
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (list->selectionMode() == QAbstractItemView::SingleSelection) {
        // Qt lets Ctrl+click clear a single selection; Windows does not.
        if (rows.size() == 1) UserAction([&] { dlg_.UserSelect(id, rows.front()); });
        else SyncAll();
        return;
    }
    // The caret goes last: the framework takes it from there.
    const int current = list->currentIndex().row();
    auto it = std::find(rows.begin(), rows.end(), current);
    if (it != rows.end()) std::rotate(it, it + 1, rows.end());
    UserAction([&] { dlg_.UserSetSelection(id, rows); });
}

void CQtDialogView::SyncAll() {
    flushPosted_ = false;
    for (Entry& e : entries_) Sync(e);
}

void CQtDialogView::Sync(Entry& e) {
    DepthGuard guard(mirroring_);
    e.itemsPending = false;
    CWndControl& c = *e.control;
    QWidget* w = e.widget;
    if (w->isEnabled() != c.IsWindowEnabled()) w->setEnabled(c.IsWindowEnabled());
    switch (c.Kind()) {
    case ControlKind::Static: {
        auto* label = static_cast<QLabel*>(w);
        const CString& text = c.GetWindowText();
        // Without a control to move to, a mnemonic is only a marker.
        QString shown = QtDisplayText(label->buddy() ? text : StripMnemonics(text));
        if ((c.GetStyle() & kStaticTypeMask) == SS_CENTER) shown = WithoutTrailingBlanks(shown);
        if (label->text() != shown) label->setText(shown);
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = static_cast<QGroupBox*>(w);
        const QString shown = QtDisplayText(c.GetWindowText());
        if (group->title() != shown) group->setTitle(shown);
        break;
    }
    case ControlKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(w);
        const QString shown = QtDisplayText(c.GetWindowText());
        if (edit->text() != shown) {
            edit->setText(shown);
            if (edit->isReadOnly()) edit->setCursorPosition(0);   // show the start of a long value
            UpdateOverflowTooltip(*edit);
        }
        break;
    }
    case ControlKind::PushButton: {
        auto* button = static_cast<QPushButton*>(w);
        auto& b = static_cast<CButton&>(c);
        if (c.GetStyle() & BS_ICON) {
            const QIcon icon = IconForResource(b.GetIcon() ? b.GetIcon() : c.Template().iconId);
            button->setIcon(icon);
            // An icon button without a picture still shows what it does.
            const QString fallback = icon.isNull() ? QtDisplayText(c.GetWindowText()) : QString();
            if (button->text() != fallback) button->setText(fallback);
        } else {
            const QString shown = QtDisplayText(c.GetWindowText());
            if (button->text() != shown) button->setText(shown);
        }
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(w);
        auto& b = static_cast<CButton&>(c);
        QString shown = QtDisplayText(c.GetWindowText());
        if (c.GetStyle() & BS_MULTILINE) {
            QStyleOptionButton option;
            option.initFrom(box);
            const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                                  box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
            shown = WrapToWidth(shown, QFontMetrics(font()), box->width() - indicator - 2);
        }
        if (box->text() != shown) box->setText(shown);
        const Qt::CheckState state = b.GetCheck() == CButton::BST_CHECKED ? Qt::Checked
                                     : b.GetCheck() == CButton::BST_UNCHECKED ? Qt::Unchecked
                                                                               : Qt::PartiallyChecked;
        if (state == Qt::PartiallyChecked) box->setTristate(true);
        if (box->checkState() != state) box->setCheckState(state);
        break;
    }
    case ControlKind::RadioButton: {
        auto* radio = static_cast<QRadioButton*>(w);
        const QString shown = QtDisplayText(c.GetWindowText());
        if (radio->text() != shown) radio->setText(shown);
        const bool checked = static_cast<CButton&>(c).GetCheck() == CButton::BST_CHECKED;
        if (radio->isChecked() != checked) radio->setChecked(checked);
        break;
    }
    case ControlKind::ListBox: SyncListBox(e, static_cast<CListBox&>(c), *static_cast<QListView*>(w)); break;
    case ControlKind::ComboBox: SyncComboBox(e, static_cast<CComboBox&>(c), *static_cast<QComboBox*>(w)); break;
    case ControlKind::ProgressBar: {
        auto* bar = static_cast<QProgressBar*>(w);
        auto& p = static_cast<CProgressCtrl&>(c);
        int lower = std::min(p.GetLower(), p.GetUpper()), upper = std::max(p.GetLower(), p.GetUpper());
        // An empty range would make Qt draw a busy bar; Windows draws an empty one.
        if (lower == upper) upper = lower + 1;
        if (bar->minimum() != lower || bar->maximum() != upper) bar->setRange(lower, upper);
        if (bar->value() != p.GetPos()) bar->setValue(p.GetPos());
        break;
    }
    case ControlKind::ListView:
        SyncListViewWidget(static_cast<CListCtrl&>(c), *static_cast<QTreeWidget*>(w), base_);
        break;
    case ControlKind::Icon: break;
    }
}

void CQtDialogView::SyncListBox(Entry&, CListBox& list, QListView& widget) {
    static_cast<ListBoxModel*>(widget.model())->Show(list.Items());
    // Selection: touch Qt only when it differs.
    const std::vector<bool>& wanted = list.Selection();
    std::vector<int> want;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i]) want.push_back(static_cast<int>(i));
    std::vector<int> have;
    for (const QModelIndex& index : widget.selectionModel()->selectedIndexes()) have.push_back(index.row());
    std::sort(have.begin(), have.end());
    QAbstractItemModel* model = widget.model();
    if (want != have) {
        QItemSelection selection;
        for (size_t i = 0; i < want.size();) {
            size_t j = i;
            while (j + 1 < want.size() && want[j + 1] == want[j] + 1) ++j;
            selection.select(model->index(want[i], 0), model->index(want[j], 0));
            i = j + 1;
        }
        widget.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    const int caret = list.GetCurSel();
    if (caret >= 0 && caret < model->rowCount() && widget.currentIndex().row() != caret) {
        const QModelIndex current = model->index(caret, 0);
        widget.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        widget.scrollTo(current);   // a selection from code is brought into view
    }
}

void CQtDialogView::SyncComboBox(Entry& e, CComboBox& combo, QComboBox& widget) {
    SyncComboItems(e.items, combo.Items(), widget);
    if (widget.currentIndex() != combo.GetCurSel()) widget.setCurrentIndex(combo.GetCurSel());
    if (QLineEdit* edit = widget.lineEdit()) {
        const QString shown = QtDisplayText(combo.GetWindowText());
        if (edit->text() != shown) edit->setText(shown);
    }
}
