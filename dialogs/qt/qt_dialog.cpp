#include "dialogs/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "dialogs/qt/qt_list_model.h"
#include "dialogs/qt/qt_list_view.h"
#include "dialogs/qt/qt_text.h"

namespace {

constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScClose = 0xF060;
constexpr unsigned kStaticTypeMask = 0x1F;
constexpr unsigned kEditAlignMask = 0x3;
constexpr unsigned kButtonTypeMask = 0xF;
constexpr unsigned kListMultipleSel = 0x0008;

std::map<unsigned, QIcon>& IconRegistry() {
    static std::map<unsigned, QIcon> icons;
    return icons;
}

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

}  // namespace

// ---- icons and units ----------------------------------------------------------

void RegisterIcon(unsigned id, const QIcon& icon) { IconRegistry()[id] = icon; }

QIcon IconForResource(unsigned id) {
    auto it = IconRegistry().find(id);
    return it == IconRegistry().end() ? QIcon() : it->second;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, fm.height()};
}

int DialogUnitsToPixels(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

QRect DialogRectToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy) {
    return QRect(DialogUnitsToPixels(x, base.x, 4), DialogUnitsToPixels(y, base.y, 8),
                 DialogUnitsToPixels(cx, base.x, 4), DialogUnitsToPixels(cy, base.y, 8));
}

QFont DialogFontFor(const DialogTemplate& tpl) {
    // "MS Sans Serif" and the other Windows faces do not exist here; DejaVu
    // Sans (fonts-dejavu-core) stands in. Sizes are fixed in pixels as on a
    // 96 dpi screen (8 pt = 11 px), so the layout does not change with the
    // desktop's font settings: at 11 px the base units are 7 x 13, close to
    // the original 6 x 13, and every label of our templates fits its
    // rectangle (measured; one pixel larger and several labels do not).
    const QString family = QtDisplayText(tpl.fontName);
    const bool installed = !family.isEmpty() && family != QLatin1String("MS Sans Serif") &&
                           family != QLatin1String("MS Shell Dlg") && QFontDatabase::hasFamily(family);
    QFont font(installed ? family : QStringLiteral("DejaVu Sans"));
    const int points = tpl.pointSize > 0 ? tpl.pointSize : 8;
    font.setPixelSize(std::max(1, (points * 96 + 36) / 72));
    return font;
}

// ---- the view of one running dialog ----------------------------------------------

class CQtDialogView;

namespace {
std::vector<CQtDialogView*>& RunningViews() {
    static std::vector<CQtDialogView*> views;
    return views;
}
}  // namespace

class CQtDialogView : public QDialog, public IControlObserver {
public:
    CQtDialogView(CDialog& dialog, QWidget* parent);
    ~CQtDialogView() override;

    CDialog& Dialog() const { return dlg_; }
    // Both bring pending item changes on screen first.
    QWidget* WidgetFor(int id);
    QWidget* WidgetAt(size_t index);
    bool EndedByDialog() const { return ended_; }
    void FocusInitialControl();

    // IControlObserver
    void ControlChanged(CWndControl& control) override;
    void DialogEnded(int result) override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        CWndControl* control = nullptr;
        QWidget* widget = nullptr;      // what mirrors the control
        QRect placed;                   // where the template puts it, in pixels
        std::vector<CString> items;     // the items the widget shows, as bytes
        bool itemsPending = false;      // the control's items changed; not yet shown
    };

    // Runs a user action unless we are mirroring, then brings every widget
    // back in line with the controls.
    template <class F>
    void UserAction(F&& action);

    void Build();
    QMenuBar* BuildMenuBar();
    void BuildSystemMenu();
    void ShowSystemMenu(const QPoint& globalPos);
    QWidget* MakeWidget(Entry& entry, const QRect& rect);
    void SyncAll();
    void FlushPending();
    bool ItemsPending(const Entry& entry);
    void Sync(Entry& entry);
    void SyncListBox(Entry& entry, CListBox& list, QListView& widget);
    void SyncComboBox(Entry& entry, CComboBox& combo, QComboBox& widget);
    Entry* EntryFor(const CWndControl& control);
    Entry* EntryOwning(QWidget* widget);
    void OnFocusChanged(QWidget* now);
    void OnListSelection(Entry& entry);
    // A dialog with a sizing border: its first size, and the controls
    // following its client area as the user resizes it.
    void SizeFromDialog();
    void FollowClientSize();

    CDialog& dlg_;
    IControlObserver* previousObserver_;
    DialogBaseUnits base_;
    QWidget* client_ = nullptr;
    QSize templateClient_;   // the client area as the template gives it
    bool resizable_ = false;
    QMenu* systemMenu_ = nullptr;
    std::vector<Entry> entries_;
    std::unordered_map<const CWndControl*, size_t> byControl_;
    int mirroring_ = 0;   // > 0 while widgets are set from the controls
    int actionDepth_ = 0;   // > 0 while a user action runs the dialog's handlers
    bool flushPosted_ = false;
    bool built_ = false;
    bool ended_ = false;
};

namespace {

// Counts nesting: of mirroring (which blocks user notifications) and of user actions.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

bool IsFocusable(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::ListView: return true;
    default: return false;
    }
}

}  // namespace

CQtDialogView::CQtDialogView(CDialog& dialog, QWidget* parent)
    : QDialog(parent), dlg_(dialog), previousObserver_(dialog.Observer()) {
    const DialogTemplate& tpl = dlg_.Template();
    setObjectName(QStringLiteral("dialog%1").arg(tpl.resourceId));
    setFont(DialogFontFor(tpl));
    base_ = BaseUnitsOf(font());

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tpl.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    // Modal to its owner only, so a help window opened from it stays usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QtDisplayText(tpl.caption));

    Build();
    dlg_.SetObserver(this);
    SyncAll();
    built_ = true;
    if (resizable_) SizeFromDialog();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    RunningViews().push_back(this);
}

CQtDialogView::~CQtDialogView() {
    // The widgets go while our members still exist: signals they send on the
    // way out find a view that has ended and ignore them.
    ended_ = true;
    delete client_;
    delete systemMenu_;
    auto& views = RunningViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    if (dlg_.Observer() == this) dlg_.SetObserver(previousObserver_);
}

void CQtDialogView::Build() {
    const DialogTemplate& tpl = dlg_.Template();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resizable_ = (tpl.style & WS_THICKFRAME) != 0;
    // Without a sizing border the dialog is not resizable; with one it may
    // grow, never below the template.
    layout->setSizeConstraint(resizable_ ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
    if (!tpl.menu.empty()) layout->setMenuBar(BuildMenuBar());
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    templateClient_ = DialogRectToPixels(base_, 0, 0, tpl.cx, tpl.cy).size();
    if (resizable_)
        client_->setMinimumSize(templateClient_);
    else
        client_->setFixedSize(templateClient_);
    layout->addWidget(client_);

    const std::vector<CWndControl*>& controls = dlg_.ControlsInOrder();
    entries_.resize(controls.size());
    bool anyTabStop = false;
    for (const CWndControl* c : controls) anyTabStop = anyTabStop || (c->GetStyle() & WS_TABSTOP);
    QWidget* previousFocusable = nullptr;
    for (size_t i = 0; i < controls.size(); ++i) {
        Entry& e = entries_[i];
        e.control = controls[i];
        byControl_[e.control] = i;
        const ControlTemplate& ct = e.control->Template();
        e.widget = MakeWidget(e, DialogRectToPixels(base_, ct.x, ct.y, ct.cx, ct.cy));
        e.placed = e.widget->geometry();
        e.widget->setObjectName(ct.id >= 0 ? QStringLiteral("control%1").arg(ct.id) : QStringLiteral("static%1").arg(i));
        if (IsFocusable(ct.kind)) {
            // A template that marks no tab stop behaves as if all were marked.
            const bool tabStop = !anyTabStop || (ct.style & WS_TABSTOP);
            e.widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            if (previousFocusable) QWidget::setTabOrder(previousFocusable, e.widget);
            previousFocusable = e.widget;
        } else {
            e.widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    // A label's mnemonic moves the focus to the next control, as on Windows.
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(entries_[i].widget);
        if (!label || entries_[i].control->Kind() != ControlKind::Static) continue;
        for (size_t k = i + 1; k < entries_.size(); ++k) {
            if (IsFocusable(entries_[k].control->Kind())) {
                label->setBuddy(entries_[k].widget);
                break;
            }
        }
    }
    // Group boxes frame controls that come after them or before them in the
    // template: keep them behind, so they never catch the mouse.
    for (Entry& e : entries_)
        if (e.control->Kind() == ControlKind::GroupBox) e.widget->lower();

    if (tpl.style & WS_SYSMENU) BuildSystemMenu();
}

QMenuBar* CQtDialogView::BuildMenuBar() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu, const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (!item.items.empty()) {
                fill(menu->addMenu(QtDisplayText(item.text)), item.items);
            } else if (item.text.empty() && item.command == 0) {
                menu->addSeparator();
            } else {
                const unsigned command = item.command;
                QAction* action = menu->addAction(QtDisplayText(item.text));
                connect(action, &QAction::triggered, this, [this, command] { UserAction([&] { dlg_.UserMenu(command); }); });
            }
        }
    };
    for (const MenuItem& top : dlg_.Template().menu) {
        if (!top.items.empty()) {
            fill(bar->addMenu(QtDisplayText(top.text)), top.items);
        } else {
            const unsigned command = top.command;
            QAction* action = bar->addAction(QtDisplayText(top.text));
            connect(action, &QAction::triggered, this, [this, command] { UserAction([&] { dlg_.UserMenu(command); }); });
        }
    }
    return bar;
}

// Linux window managers own the window menu and cannot take our items, so
// the system menu (Minimize, Close and what the dialog appends, such as the
// main window's About item) opens on a right click on the dialog's
// background and on Alt+Space, the keys that open it on Windows.
void CQtDialogView::BuildSystemMenu() {
    client_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(client_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Only the background: statics, group boxes, icons, or nothing.
        Entry* e = EntryOwning(client_->childAt(pos));
        if (e && IsFocusable(e->control->Kind())) return;
        ShowSystemMenu(client_->mapToGlobal(pos));
    });
}

void CQtDialogView::ShowSystemMenu(const QPoint& globalPos) {
    // Built anew each time: the dialog may append items while it runs.
    delete systemMenu_;
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("systemMenu"));
    auto add = [this](const QString& text, unsigned command) {
        QAction* action = systemMenu_->addAction(text);
        connect(action, &QAction::triggered, this, [this, command] {
            if (command == kScMinimize)
                showMinimized();
            else
                UserAction([&] { dlg_.UserSysMenu(command); });
        });
    };
    if (dlg_.Template().style & WS_MINIMIZEBOX) add(QStringLiteral("Mi&nimize"), kScMinimize);
    add(QStringLiteral("&Close\tAlt+F4"), kScClose);
    // Appended items follow a separator; never two separators in a row.
    bool afterSeparator = false;
    for (const MenuItem& item : dlg_.SystemMenuItems()) {
        if (!afterSeparator) {
            systemMenu_->addSeparator();
            afterSeparator = true;
        }
        if (item.text.empty() && item.command == 0) continue;
        add(QtDisplayText(item.text), item.command);
        afterSeparator = false;
    }
    systemMenu_->popup(globalPos);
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
    case ControlKind::ListBox: {
        auto* list = new QListView(client_);
        list->setModel(new ListBoxModel(e.items, list));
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

template <class F>
void CQtDialogView::UserAction(F&& action) {
    if (mirroring_ || ended_) return;
    QPointer<CQtDialogView> self(this);
    FlushPending();
    {
        DepthGuard inAction(actionDepth_);
        action();
    }
    // Handlers change other controls; a nested dialog may have run meanwhile.
    if (self && !ended_) SyncAll();
}

CQtDialogView::Entry* CQtDialogView::EntryFor(const CWndControl& control) {
    auto it = byControl_.find(&control);
    if (it == byControl_.end()) {
        // Data exchange bound a member control in place of the default one.
        const std::vector<CWndControl*>& controls = dlg_.ControlsInOrder();
        byControl_.clear();
        for (size_t i = 0; i < controls.size() && i < entries_.size(); ++i) {
            entries_[i].control = controls[i];
            byControl_[controls[i]] = i;
        }
        it = byControl_.find(&control);
        if (it == byControl_.end()) return nullptr;
    }
    return &entries_[it->second];
}

CQtDialogView::Entry* CQtDialogView::EntryOwning(QWidget* widget) {
    for (; widget && widget != client_; widget = widget->parentWidget())
        for (Entry& e : entries_)
            if (e.widget == widget) return &e;
    return nullptr;
}

QWidget* CQtDialogView::WidgetAt(size_t index) {
    FlushPending();
    return index < entries_.size() ? entries_[index].widget : nullptr;
}

QWidget* CQtDialogView::WidgetFor(int id) {
    FlushPending();
    const CWndControl* control = dlg_.GetDlgItem(id);
    for (const Entry& e : entries_)
        if (e.control == control || (control == nullptr && e.control->GetDlgCtrlID() == id)) return e.widget;
    return nullptr;
}

void CQtDialogView::ControlChanged(CWndControl& control) {
    if (!built_) return;
    Entry* e = EntryFor(control);
    if (!e) return;
    // A handler that refills a list adds one item at a time; showing each at
    // once would compare the whole list per item. Inside a user action the
    // items go on screen together when the action ends (or, when the handler
    // opens another dialog first, as soon as the event loop runs).
    const ControlKind kind = control.Kind();
    if (actionDepth_ > 0 && (kind == ControlKind::ListBox || kind == ControlKind::ComboBox) &&
        (e->itemsPending || e->items.size() != (kind == ControlKind::ListBox ? static_cast<CListBox&>(control).Items().size()
                                                                            : static_cast<CComboBox&>(control).Items().size()))) {
        e->itemsPending = true;
        if (!flushPosted_) {
            flushPosted_ = true;
            QMetaObject::invokeMethod(this, [this] { FlushPending(); }, Qt::QueuedConnection);
        }
        return;
    }
    Sync(*e);
}

void CQtDialogView::FlushPending() {
    flushPosted_ = false;
    for (Entry& e : entries_)
        if (e.itemsPending) Sync(e);
}

bool CQtDialogView::ItemsPending(const Entry& e) {
    if (!e.itemsPending) return false;
    // The user acted on items that are no longer the control's: show the
    // real ones and let the user choose again.
    FlushPending();
    return true;
}

void CQtDialogView::DialogEnded(int result) {
    if (ended_) return;
    ended_ = true;
    QDialog::done(result);
}

void CQtDialogView::reject() {
    // Escape: the dialog decides (a disabled Cancel refuses it).
    UserAction([&] { dlg_.UserEscape(); });
}

void CQtDialogView::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    event->ignore();
    UserAction([&] { dlg_.UserEscape(); });
}

void CQtDialogView::SizeFromDialog() {
    adjustSize();
    QSize client(DialogUnitsToPixels(dlg_.DialogWidth(), base_.x, 4), DialogUnitsToPixels(dlg_.DialogHeight(), base_.y, 8));
    // A size remembered on a larger screen still fits this one.
    if (const QScreen* shown = screen()) {
        const QSize room = shown->availableGeometry().size() - (size() - templateClient_);
        client = client.boundedTo(room).expandedTo(templateClient_);
    }
    resize(size() + (client - templateClient_));
    FollowClientSize();
}

void CQtDialogView::FollowClientSize() {
    const QSize grown = client_->size() - templateClient_;
    const std::vector<ControlGrowth>& growth = dlg_.Template().growth;
    for (size_t i = 0; i < entries_.size() && i < growth.size(); ++i) {
        Entry& e = entries_[i];
        const ControlGrowth& g = growth[i];
        if (!g.left && !g.top && !g.right && !g.bottom) continue;
        auto moved = [](int edge, unsigned char halves, int by) { return edge + halves * by / 2; };
        const QRect& r = e.placed;
        const QRect now(QPoint(moved(r.left(), g.left, grown.width()), moved(r.top(), g.top, grown.height())),
                        QPoint(moved(r.right(), g.right, grown.width()), moved(r.bottom(), g.bottom, grown.height())));
        if (e.widget->geometry() == now) continue;
        const bool wider = e.widget->width() != now.width();
        e.widget->setGeometry(now);
        if (wider && e.control->Kind() == ControlKind::CheckBox) Sync(e);   // wraps anew
        if (auto* edit = qobject_cast<QLineEdit*>(e.widget)) UpdateOverflowTooltip(*edit);
    }
    // The size in dialog units, as the dialog remembers it.
    auto units = [](int pixels, int base, int divisor) { return (pixels * divisor + base / 2) / std::max(1, base); };
    dlg_.SetDialogSize(units(client_->width(), base_.x, 4), units(client_->height(), base_.y, 8));
}

bool CQtDialogView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == client_ && resizable_ && !ended_) {
        FollowClientSize();
        return false;
    }
    if (event->type() == QEvent::ToolTip && !ended_ && watched->isWidgetType()) {
        auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
        if (view && view->viewport() == watched && view->window() == this) {
            if (!ShowOverflowingItem(*view, *static_cast<QHelpEvent*>(event))) QToolTip::hideText();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || ended_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier) return false;
        // Also in a combo whose list is closed (an open list is a window of
        // its own and never gets here); a focused push button takes it.
        UserAction([&] { dlg_.UserEnter(); });
        return true;
    case Qt::Key_F1:
        if (mods != Qt::NoModifier) return false;
        UserAction([&] { dlg_.UserHelp(); });
        return true;
    case Qt::Key_Space:
        if (mods != Qt::AltModifier || !(dlg_.Template().style & WS_SYSMENU)) return false;
        ShowSystemMenu(client_->mapToGlobal(QPoint(0, 0)));
        return true;
    default: return false;
    }
}

void CQtDialogView::OnFocusChanged(QWidget* now) {
    if (mirroring_ || ended_ || !now || now->window() != this) return;
    Entry* e = EntryOwning(now);
    if (!e || !IsFocusable(e->control->Kind())) return;
    const int id = e->control->GetDlgCtrlID();
    if (id >= 0 && id != dlg_.FocusId()) UserAction([&] { dlg_.UserFocus(id); });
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

void CQtDialogView::FocusInitialControl() {
    DepthGuard guard(mirroring_);
    if (QWidget* w = WidgetFor(dlg_.FocusId())) w->setFocus(Qt::OtherFocusReason);
}

void CQtDialogView::SyncAll() {
    flushPosted_ = false;
    for (Entry& e : entries_) Sync(e);
}

namespace {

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

// ---- the runner -----------------------------------------------------------------------

CQtModalRunner::CQtModalRunner() : previous_(GetModalRunner()) { SetModalRunner(this); }

CQtModalRunner::~CQtModalRunner() {
    if (GetModalRunner() == this) SetModalRunner(previous_);
}

void CQtModalRunner::RunModal(CDialog& dialog) {
    if (dialog.HasEnded() || !qApp) return;   // without an application nothing can show: DoModal cancels
    QWidget* parent = nullptr;
    if (CDialog* owner = dialog.GetParent()) parent = QtDialogFor(*owner);
    dialog.OnShowWindow();
    CQtDialogView view(dialog, parent);
    ShownHook hook = hook_;
    QTimer::singleShot(0, &view, [&view, &dialog, hook] {
        view.FocusInitialControl();
        if (hook && !view.EndedByDialog()) hook(dialog, view);
    });
    if (!dialog.HasEnded()) view.exec();
}

QDialog* QtDialogFor(const CDialog& dialog) {
    for (CQtDialogView* view : RunningViews())
        if (&view->Dialog() == &dialog) return view;
    return nullptr;
}

QWidget* QtWidgetFor(const CDialog& dialog, int id) {
    for (CQtDialogView* view : RunningViews())
        if (&view->Dialog() == &dialog) return view->WidgetFor(id);
    return nullptr;
}

QWidget* QtWidgetAt(const CDialog& dialog, size_t templateIndex) {
    for (CQtDialogView* view : RunningViews())
        if (&view->Dialog() == &dialog) return view->WidgetAt(templateIndex);
    return nullptr;
}

QWidget* QtActiveDialogWidget() {
    auto& views = RunningViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (!(*it)->EndedByDialog()) return *it;
    return nullptr;
}

bool SaveDialogScreenshot(CDialog& dialog, const CString& pngPath) {
    for (CQtDialogView* view : RunningViews()) {
        if (&view->Dialog() != &dialog) continue;
        view->WidgetAt(0);   // pending items first
        return view->grab().save(QtDisplayText(pngPath), "PNG");
    }
    return false;
}
