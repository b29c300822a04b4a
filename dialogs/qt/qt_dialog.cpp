#include "dialogs/qt/qt_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "dialogs/qt/qt_text.h"
#include "qt_dialog_view.h"

namespace {

constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScClose = 0xF060;

std::map<unsigned, QIcon>& IconRegistry() {
    static std::map<unsigned, QIcon> icons;
    return icons;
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

namespace {

std::vector<CQtDialogView*>& RunningViews() {
    static std::vector<CQtDialogView*> views;
    return views;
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
        if (IsFocusableKind(ct.kind)) {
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
            if (IsFocusableKind(entries_[k].control->Kind())) {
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
        if (e && IsFocusableKind(e->control->Kind())) return;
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
    const bool list = kind == ControlKind::ListBox;
    if (actionDepth_ > 0 && (list || kind == ControlKind::ComboBox) &&
        (e->itemsPending ||
         (list ? static_cast<size_t>(static_cast<QAbstractItemView*>(e->widget)->model()->rowCount())
               : e->items.size()) != (list ? static_cast<CListBox&>(control).Items().size()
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
    if (!e || !IsFocusableKind(e->control->Kind())) return;
    const int id = e->control->GetDlgCtrlID();
    if (id >= 0 && id != dlg_.FocusId()) UserAction([&] { dlg_.UserFocus(id); });
}

void CQtDialogView::FocusInitialControl() {
    DepthGuard guard(mirroring_);
    if (QWidget* w = WidgetFor(dlg_.FocusId())) w->setFocus(Qt::OtherFocusReason);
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
