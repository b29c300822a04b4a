/*
 * Runs dialogs as plain objects in memory: a template becomes a list of controls, and a modal
 * runner plays the user. DoModal builds the controls, lets OnInitDialog load the variables into
 * them, then hands the dialog to the installed runner. The runner's User calls change a control
 * and send a notification, which runs a registered handler or falls through to a command such as
 * OK or Cancel, until EndDialog stores the result. Handlers can end the dialog at any point, so
 * the User calls check that it still accepts input after each step that may run one. Changes to
 * controls reach the screen side through the dialog's observer. List contents are shared between
 * holders and copied only when one of them edits its list.
 */
#include "dialogs/dialog.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "dialogs/help.h"
#include "dialogs/list_ctrl.h"
#include "dialogs/msgbox.h"

namespace {

// Not owned. While it is null, DoModal ends each dialog with IDCANCEL instead of showing it.
IModalRunner* g_runner = nullptr;
// Not owned. Serves as the parent of dialogs that were given none and receives their help
// requests.
CDialog* g_mainWindow = nullptr;

// Close command of the system menu.
constexpr unsigned kScClose = 0xF060;

// Folds only a to z, whatever the locale, and returns unsigned so that bytes above 127 sort after
// all ASCII. For example 'b' (98) becomes 98 - 97 + 65 = 66, 'B'.
unsigned char FoldAZ(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// An empty prefix matches every text, so SelectString turns one away before it gets here.
bool StartsWithNoCaseAZ(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldAZ(text[i]) != FoldAZ(prefix[i])) return false;
    return true;
}

// Sorted insertion goes after the last item that compares equal, so equal
// items keep the order in which they were added.
size_t SortedPosition(const std::vector<CString>& items, const CString& item) {
    // Needs items that are already in CompareSortOrder order. Adding "ABC" to {"abc", "abd"} gives
    // 1: it equals the first and comes before the second.
    auto it = std::upper_bound(items.begin(), items.end(), item, [](const CString& a, const CString& b) {
        return CompareSortOrder(a, b) < 0;
    });
    return static_cast<size_t>(it - items.begin());
}

// The items in the order that adding them one by one would give them.
std::vector<CString> InAddedOrder(std::vector<CString> out, bool sorted) {
    // One stable sort replaces an insertion per item, each of which would shift the items behind
    // it.
    if (!sorted || out.size() < 2) return out;
    const std::vector<size_t> order = SortedPositions(out);
    std::vector<CString> inOrder;
    inOrder.reserve(out.size());
    // The positions name each item exactly once, so no string is moved from twice. SortedPositions
    // has finished by now, so its views into these strings are no longer in use.
    for (const size_t i : order) inOrder.push_back(std::move(out[i]));
    return inOrder;
}

// Creates the stand-by object for a template entry; BindControl may later put a member of the
// dialog class in its place. Labels, group boxes and icons have no behavior of their own and share
// CStatic.
std::unique_ptr<CWndControl> MakeDefaultControl(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit: return std::make_unique<CEdit>();
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return std::make_unique<CButton>();
    case ControlKind::ListBox: return std::make_unique<CListBox>();
    case ControlKind::ComboBox: return std::make_unique<CComboBox>();
    case ControlKind::ProgressBar: return std::make_unique<CProgressCtrl>();
    case ControlKind::ListView: return std::make_unique<CListCtrl>();
    case ControlKind::Static:
    case ControlKind::GroupBox:
    case ControlKind::Icon: break;
    }
    return std::make_unique<CStatic>();
}

CString DialogName(const CDialog& dialog) {
    return "dialog " + std::to_string(dialog.Template().resourceId) + " \"" + dialog.Template().caption + "\"";
}

}  // namespace

// Decides both where the focus may start (FirstFocusId) and where the user can move it
// (UserFocus). Labels, group boxes, icons and progress bars fall under the default.
bool IsFocusableKind(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::ListView:
        return true;
    default:
        return false;
    }
}

// Each item is folded once, into one buffer, and the folded forms compare as
// bytes, unsigned, as CompareSortOrder does; a stable sort keeps equal items
// as given.
std::vector<size_t> SortedPositions(const std::vector<CString>& items) {
    return SortedPositions(std::vector<std::string_view>(items.begin(), items.end()));
}

// Returns positions, not items: entry k is the index in the input of the item that sorts to place
// k. {"b", "A", "a"} gives {1, 2, 0}, with the two equal items in their given order.
std::vector<size_t> SortedPositions(const std::vector<std::string_view>& items) {
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (items.size() < 2) return order;
    size_t total = 0;
    for (const std::string_view item : items) total += item.size();
    // Given its full size at once, because the keys below are views into this buffer and would
    // dangle if it grew.
    std::string folded(total, '\0');
    // Keys sorted beside their positions, not through them: the sort then
    // reads its entries in a row.
    struct Entry {
        std::string_view key;
        size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (size_t i = 0, at = 0; i < items.size(); ++i) {
        const size_t start = at;
        for (char c : items[i]) folded[at++] = static_cast<char>(FoldAZ(c));
        // The key is cut from a view; substr on the string itself would return a temporary copy
        // that dies with the statement.
        entries.push_back({std::string_view(folded).substr(start, at - start), i});
    }
    const auto before = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    // A list that comes in order (exports often do) needs no sorting.
    if (std::is_sorted(entries.begin(), entries.end(), before)) return order;
    std::stable_sort(entries.begin(), entries.end(), before);
    for (size_t k = 0; k < entries.size(); ++k) order[k] = entries[k].index;
    return order;
}

// A null pointer stands for an empty list, so callers need no check. Don't keep the reference
// across Share, Take, Fill or Edit, which may replace the array behind it.
const CItemArray& CControlItems::Get() const {
    static const CItemArray none;
    return items_ ? *items_ : none;
}

// Other holders may read the same array, so it is marked as not our own and Edit copies it before
// the first change.
void CControlItems::Share(std::shared_ptr<const CItemArray> items) {
    items_ = std::move(items);
    own_ = false;
}

void CControlItems::Take(std::vector<CString> items) {
    items_ = std::make_shared<CItemArray>(std::move(items));
    own_ = true;
}

// Copies only when the control sorts and the list is not yet marked as sorted. In every other case
// the control points at the caller's array, so filling it costs the same for ten items as for a
// hundred thousand.
void CControlItems::Fill(const CListItems& items, bool sortedControl) {
    if (!sortedControl || items.sorted || !items.items)
        Share(items.items);
    else
        Take(InAddedOrder(*items.items, true));
}

// Copy on write: the array is changed in place only if this object made it and nobody else holds
// it. Copying a control's items leaves two holders, so the next edit on either side copies first.
// A null list has a use count of 0 and becomes a new empty array here.
std::vector<CString>& CControlItems::Edit() {
    if (!own_ || items_.use_count() != 1) Take(Get());
    // Made by Take as a vector that is not const: changing it is sound.
    return const_cast<CItemArray&>(*items_);
}

// Must order exactly as the folded keys in SortedPositions do; otherwise AddString would search a
// list that is sorted by another rule. When one text begins the other, the shorter comes first:
// "Ab" against "abc" gives -1.
int CompareSortOrder(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldAZ(a[i]), cb = FoldAZ(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// ---- CWndControl ----------------------------------------------------------------

void CWndControl::EnableWindow(bool enable) {
    enabled_ = enable;
    Changed();
}

void CWndControl::SetWindowText(const CString& text) {
    text_ = text;
    Changed();
}

// Resets the control to its template without telling the observer. BindControl relies on this
// order: attach first, then copy the live state over the template's.
void CWndControl::Attach(CDialog* owner, const ControlTemplate& tpl) {
    owner_ = owner;
    tpl_ = tpl;
    id_ = tpl.id;
    kind_ = tpl.kind;
    text_ = tpl.text;
    enabled_ = (tpl.style & WS_DISABLED) == 0;
}

void CWndControl::Changed() {
    // A control that is not attached yet has no owner, and a dialog may run without an observer;
    // changes are then simply kept.
    if (owner_ && owner_->Observer()) owner_->Observer()->ControlChanged(*this);
}

// Copies what the user or program may have changed, not the id, kind or owner, which Attach sets.
// Overrides call this first and add their own fields only when the source is of their type. No
// change is reported here; BindControl does that once at the end.
void CWndControl::CopyStateFrom(const CWndControl& from) {
    enabled_ = from.enabled_;
    text_ = from.text_;
}

// ---- CButton --------------------------------------------------------------------

void CButton::SetCheck(int state) {
    check_ = state;
    Changed();
}

void CButton::SetIcon(unsigned iconId) {
    icon_ = iconId;
    Changed();
}

void CButton::Attach(CDialog* owner, const ControlTemplate& tpl) {
    CWndControl::Attach(owner, tpl);
    check_ = 0;
    // The template's icon id counts only on a button with the icon style; other buttons start with
    // none.
    icon_ = (tpl.style & BS_ICON) ? tpl.iconId : 0;
}

void CButton::CopyStateFrom(const CWndControl& from) {
    CWndControl::CopyStateFrom(from);
    if (auto* b = dynamic_cast<const CButton*>(&from)) {
        check_ = b->check_;
        icon_ = b->icon_;
    }
}

// ---- CListBox -------------------------------------------------------------------

int CListBox::AddString(const CString& item) {
    std::vector<CString>& items = items_.Edit();
    const size_t pos = IsSorted() ? SortedPosition(items, item) : items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), item);
    // The selection flags run parallel to the items, so a flag goes in at the same place to keep
    // the later ones with their items.
    selected_.insert(selected_.begin() + static_cast<std::ptrdiff_t>(pos), false);
    // Keeps the caret on the same item: with the caret at 2, an insertion at 1 moves it to 3,
    // while one at 3 leaves it. A caret of -1 is below every position and stays.
    if (caret_ >= static_cast<int>(pos)) ++caret_;
    Changed();
    return static_cast<int>(pos);
}

void CListBox::ResetContent() {
    // Lets go of the array instead of clearing it, since other controls or the caller may still
    // share it.
    items_.Share(nullptr);
    selected_.clear();
    caret_ = -1;
    Changed();
}

void CListBox::SetItems(const CStringArray& items) {
    items_.Take(InAddedOrder(std::vector<CString>(items.begin(), items.end()), IsSorted()));
    ItemsSet();
}

void CListBox::SetItems(const CListItems& items) {
    items_.Fill(items, IsSorted());
    ItemsSet();
}

// Last step of both SetItems calls: sizes the flags to the new list, drops the old selection and
// reports one change for the whole fill.
void CListBox::ItemsSet() {
    selected_.assign(items_.Get().size(), false);
    caret_ = -1;
    Changed();
}

// A single-selection list selects only through SetCurSel, which puts the
// caret on the selected item, and AddString moves both alike.
int CListBox::GetCurSel() const { return caret_; }

int CListBox::SetCurSel(int index) {
    // Here -1 is a valid index that clears the selection; any other index outside the list changes
    // nothing.
    if (index < -1 || index >= GetCount()) return LB_ERR;
    std::fill(selected_.begin(), selected_.end(), false);
    if (index >= 0) selected_[static_cast<size_t>(index)] = true;
    caret_ = index;
    Changed();
    return index;
}

int CListBox::GetSel(int index) const {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    return selected_[static_cast<size_t>(index)] ? 1 : 0;
}

// In a single-selection list this goes through SetCurSel, so that caret and flag stay together. In
// a multiple-selection list -1 sets or clears all items and leaves the caret where it was.
int CListBox::SetSel(int index, bool select) {
    if (index < -1 || index >= GetCount()) return LB_ERR;
    if (!IsMultiSelect()) {
        // A single-selection list holds at most one selected item.
        if (index == -1) {
            if (select) return LB_ERR;
            SetCurSel(-1);
        } else if (select) {
            // Selecting one item also deselects the previous one.
            SetCurSel(index);
        } else if (selected_[static_cast<size_t>(index)]) {
            // Reached only when the item is the selected one; deselecting another item must not
            // clear the current selection.
            SetCurSel(-1);
        }
        return 0;
    }
    if (index == -1) {
        std::fill(selected_.begin(), selected_.end(), select);
    } else {
        selected_[static_cast<size_t>(index)] = select;
        caret_ = index;
    }
    Changed();
    return 0;
}

int CListBox::GetSelCount() const {
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

bool CListBox::HasSelection() const { return GetSelCount() > 0; }

void CListBox::CopyStateFrom(const CWndControl& from) {
    CWndControl::CopyStateFrom(from);
    if (auto* l = dynamic_cast<const CListBox*>(&from)) {
        // Shares the strings instead of copying them; the first AddString on either list makes its
        // own copy.
        items_ = l->items_;
        selected_ = l->selected_;
        caret_ = l->caret_;
    }
}

// ---- CComboBox ------------------------------------------------------------------

int CComboBox::AddString(const CString& item) {
    std::vector<CString>& items = items_.Edit();
    const size_t pos = IsSorted() ? SortedPosition(items, item) : items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), item);
    // The pick follows its item when a new one lands at or before it.
    if (cur_ >= static_cast<int>(pos)) ++cur_;
    Changed();
    return static_cast<int>(pos);
}

void CComboBox::ResetContent() {
    items_.Share(nullptr);
    ItemsSet();
}

void CComboBox::SetItems(const CStringArray& items) {
    items_.Take(InAddedOrder(std::vector<CString>(items.begin(), items.end()), IsSorted()));
    ItemsSet();
}

void CComboBox::SetItems(const CListItems& items) {
    items_.Fill(items, IsSorted());
    ItemsSet();
}

// New contents invalidate both the picked index and the text, typed text included. Code that wants
// to keep the text must set it again after filling the list.
void CComboBox::ItemsSet() {
    cur_ = -1;
    text_.clear();
    Changed();
}

// A valid index also puts the item's text in the field. No notification is sent from here;
// UserPickComboItem adds that for a user's pick.
int CComboBox::SetCurSel(int index) {
    if (index < 0 || index >= GetCount()) {
        // Windows clears selection and text for -1 and for a bad index alike.
        cur_ = -1;
        text_.clear();
        Changed();
        return CB_ERR;
    }
    cur_ = index;
    text_ = items_.Get()[static_cast<size_t>(index)];
    Changed();
    return index;
}

int CComboBox::SelectString(int startAfter, const CString& prefix) {
    // An empty value names no item: the field stays empty instead of
    // picking the first history entry.
    if (prefix.empty() || items_.Get().empty()) return CB_ERR;
    const int n = GetCount();
    // The search starts behind this item and wraps round, so the item itself is tried last. With 4
    // items and a start of 2 the order is 3, 0, 1, 2; with -1 it is 0, 1, 2, 3. A start outside
    // the list counts as -1.
    int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (StartsWithNoCaseAZ(items_.Get()[static_cast<size_t>(i)], prefix)) return SetCurSel(i);
    }
    return CB_ERR;
}

void CComboBox::SetWindowText(const CString& text) {
    // A drop-down list shows only its picked item and has no text of its own to set.
    if (IsDropDownList()) return;
    text_ = text;
    // The pick survives only if the new text equals the item exactly, letter case included.
    if (cur_ >= 0 && items_.Get()[static_cast<size_t>(cur_)] != text) cur_ = -1;
    Changed();
}

CString CComboBox::GetWindowText() const {
    // Read from the item, not from the stored text, which this kind of combo box doesn't rely on.
    if (IsDropDownList()) return cur_ >= 0 ? items_.Get()[static_cast<size_t>(cur_)] : CString();
    return text_;
}

void CComboBox::CopyStateFrom(const CWndControl& from) {
    CWndControl::CopyStateFrom(from);
    if (auto* c = dynamic_cast<const CComboBox*>(&from)) {
        items_ = c->items_;
        cur_ = c->cur_;
    }
}

// ---- CProgressCtrl --------------------------------------------------------------

void CProgressCtrl::SetRange32(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    // The bounds may come in either order, but std::clamp needs the lower one first, hence min and
    // max. A position of 41 becomes 10 when the range changes to 0..10, and also when it changes
    // to 10..0.
    pos_ = std::clamp(pos_, std::min(lower_, upper_), std::max(lower_, upper_));
    Changed();
}

void CProgressCtrl::SetPos(int pos) {
    pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
    Changed();
}

void CProgressCtrl::CopyStateFrom(const CWndControl& from) {
    CWndControl::CopyStateFrom(from);
    if (auto* p = dynamic_cast<const CProgressCtrl*>(&from)) {
        lower_ = p->lower_;
        upper_ = p->upper_;
        pos_ = p->pos_;
    }
}

// ---- data exchange --------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWndControl& control) { pDX->m_pDlgWnd->BindControl(id, control); }

// The flag in pDX gives the direction: true reads the control into the variable, false writes the
// variable to the control. If the dialog has no control with this id, both stay as they are.
void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CWndControl* c = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!c) return;
    if (pDX->m_bSaveAndValidate)
        value = c->GetWindowText();
    else
        c->SetWindowText(value);
}

// Also does nothing when the id belongs to a control that is not a button.
void DDX_Check(CDataExchange* pDX, int id, int& value) {
    auto* b = dynamic_cast<CButton*>(pDX->m_pDlgWnd->GetDlgItem(id));
    if (!b) return;
    if (pDX->m_bSaveAndValidate)
        value = b->GetCheck();
    else
        b->SetCheck(value);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
    CWndControl* c = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!c) return;
    if (pDX->m_bSaveAndValidate) {
        value = c->GetWindowText();
        return;
    }
    auto* combo = dynamic_cast<CComboBox*>(c);
    // Prefers a list item that begins with the value, and the field then shows the whole item:
    // "Off" shows "Office", and the next save returns "Office". Without a match the value itself
    // becomes the text, except in a drop-down list, which ignores it and keeps its pick.
    if (!combo || combo->SelectString(-1, value) == CB_ERR) c->SetWindowText(value);
}

// ---- runners and the main window -------------------------------------------------

void SetModalRunner(IModalRunner* runner) { g_runner = runner; }
IModalRunner* GetModalRunner() { return g_runner; }

void SetMainWindow(CDialog* dialog) { g_mainWindow = dialog; }
CDialog* GetMainWindow() { return g_mainWindow; }

// ---- CDialog ----------------------------------------------------------------------

CDialog::CDialog(const DialogTemplate& tpl, CDialog* parent)
    : tpl_(tpl), parent_(parent), width_(tpl.cx), height_(tpl.cy) {}

void CDialog::SetDialogSize(int cx, int cy) {
    // Only a sizing border lets a dialog grow, and never below its template.
    if (!(tpl_.style & WS_THICKFRAME)) return;
    width_ = std::max(cx, tpl_.cx);
    height_ = std::max(cy, tpl_.cy);
}

CDialog::~CDialog() {
    // Later dialogs take this pointer as their parent and send help to it, so it must not outlive
    // the window.
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

// Runs at each DoModal, so controls start from the template again and pointers from an earlier run
// to the default controls become invalid. Controls with a negative id are kept in the order list
// but can't be looked up by id.
void CDialog::CreateControls() {
    owned_.clear();
    byId_.clear();
    order_.clear();
    for (const ControlTemplate& ct : tpl_.controls) {
        auto control = MakeDefaultControl(ct.kind);
        control->Attach(this, ct);
        order_.push_back(control.get());
        if (ct.id >= 0) byId_.emplace(ct.id, control.get());   // the first of equal ids wins
        owned_.push_back(std::move(control));
    }
}

// Returns the first result given to EndDialog, or -1 if this dialog is already running. The
// controls must exist before OnInitDialog, which fills them and may bind members to them.
int CDialog::DoModal() {
    if (running_) return -1;   // the same dialog cannot be shown twice at once
    running_ = true;
    ended_ = false;
    result_ = 0;
    focus_ = -1;
    // A dialog without a parent belongs to the main window while it runs.
    CDialog* const givenParent = parent_;
    if (!parent_ && g_mainWindow != this) parent_ = g_mainWindow;

    CreateControls();
    const bool defaultFocus = OnInitDialog();
    // A return of true asks for the default focus, but a focus already set during OnInitDialog is
    // kept.
    if (defaultFocus && focus_ < 0) focus_ = FirstFocusId();
    // OnInitDialog may end the dialog itself; it is then never shown.
    if (!ended_) {
        if (IModalRunner* runner = g_runner)
            runner->RunModal(*this);
        if (!ended_) EndDialog(IDCANCEL);   // no runner, or one that returned early
    }
    // Undoes the temporary parent, so that the next run looks up the main window of that time.
    parent_ = givenParent;
    running_ = false;
    return result_;
}

bool CDialog::OnInitDialog() {
    // This first exchange also binds the members named in DDX_Control, so an override can use them
    // once it has called this base version.
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    // The variables are filled before the dialog ends, so the caller of DoModal finds the entered
    // values in them. OnCancel skips this and leaves them alone.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::WinHelp(unsigned long data, unsigned command) {
    // The main window must not forward to itself, or the call would never return; it goes to the
    // global function instead.
    if (g_mainWindow && g_mainWindow != this)
        g_mainWindow->WinHelp(data, command);
    else
        ::WinHelp(data, command);
}

void CDialog::OnSysCommand(unsigned command) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
    // still counts as 0xF060. Going through DispatchCommand lets a handler registered for Cancel
    // run here too.
    if ((command & 0xFFF0) == kScClose) DispatchCommand(IDCANCEL);
}

void CDialog::OnMenuCommand(unsigned command) { DispatchCommand(command); }

void CDialog::OnHelp() { WinHelp(HID_BASE_RESOURCE + tpl_.resourceId, HELP_CONTEXT); }

// Only records the result and tells the observer. The call that led here still runs to its end,
// and DoModal returns once the runner does; from now on notifications and commands are dropped.
void CDialog::EndDialog(int result) {
    if (ended_) return;   // the first result stands
    ended_ = true;
    result_ = result;
    if (observer_) observer_->DialogEnded(result);
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return true;
}

// Returns null for an unknown id, and for any negative one, since CreateControls doesn't index
// those.
CWndControl* CDialog::GetDlgItem(int id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

void CDialog::OnNotify(int id, NotifyCode code, std::function<void()> handler) {
    // A second handler for the same control and code replaces the first.
    notifyMap_[{id, code}] = std::move(handler);
}

void CDialog::OnCommand(unsigned command, std::function<void()> handler) { commandMap_[command] = std::move(handler); }

void CDialog::AppendSystemMenuItem(unsigned command, const CString& text) { sysMenu_.push_back(MenuItem{text, command, {}}); }

// Puts a member of the dialog class in the place of the default control. The member is not owned
// and must stay alive while the dialog uses it. Binding it again does nothing, so each UpdateData
// may repeat the DDX_Control calls.
void CDialog::BindControl(int id, CWndControl& control) {
    auto it = byId_.find(id);
    if (it == byId_.end() || it->second == &control) return;
    CWndControl* old = it->second;
    control.Attach(this, old->Template());
    // Must follow Attach, which has just reset the member to the template; the state set on the
    // default control would otherwise be lost.
    control.CopyStateFrom(*old);
    it->second = &control;
    // Focus search and radio groups walk this list, so it has to name the bound object as well.
    std::replace(order_.begin(), order_.end(), old, &control);
    control.Changed();
}

// A file error ends the command that raised it, reported in the standard
// file-error box; it must never unwind through the window system's event loop.
void CDialog::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const CFileException& error) {
        AfxReportFileException(error);
    }
}

void CDialog::SendNotify(int id, NotifyCode code) {
    if (ended_) return;
    auto it = notifyMap_.find({id, code});
    if (it != notifyMap_.end()) {
        auto handler = it->second;   // a handler may change the map
        RunHandler(handler);
        return;
    }
    // A click without its own handler becomes a command, which is how a plain OK or Cancel button
    // reaches OnOK or OnCancel.
    if (code == NotifyCode::Clicked && id >= 0) DispatchCommand(static_cast<unsigned>(id));
}

// Tries the click handler of the same id first, then the command handlers, then the built-in
// commands. Enter, Escape and menus thus run the same code as the button with that id, and a
// handler replaces the built-in action.
void CDialog::DispatchCommand(unsigned command) {
    if (ended_) return;
    // Control ids are ints; a larger command can't be one and must not be cast to it.
    if (command <= static_cast<unsigned>(std::numeric_limits<int>::max())) {
        auto n = notifyMap_.find({static_cast<int>(command), NotifyCode::Clicked});
        if (n != notifyMap_.end()) {
            auto handler = n->second;
            RunHandler(handler);
            return;
        }
    }
    auto c = commandMap_.find(command);
    if (c != commandMap_.end()) {
        auto handler = c->second;
        RunHandler(handler);
        return;
    }
    switch (command) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    case ID_HELP: OnHelp(); break;
    case ID_HELP_FINDER: WinHelp(0, HELP_FINDER); break;
    case ID_DEFAULT_HELP: WinHelp(0, HELP_CONTENTS); break;
    default: break;
    }
}

// Gives null for a missing and for a disabled control alike, so user input to either is ignored.
CWndControl* CDialog::EnabledItem(int id) const {
    CWndControl* c = GetDlgItem(id);
    return (c && c->IsWindowEnabled()) ? c : nullptr;
}

int CDialog::FirstFocusId() const {
    // Controls marked as tab stops come first; a template that marks none
    // still gets its first control that can take the focus.
    for (bool needTabStop : {true, false}) {
        for (const CWndControl* c : order_) {
            if (c->GetDlgCtrlID() < 0 || !IsFocusableKind(c->Kind()) || !c->IsWindowEnabled()) continue;
            if (needTabStop && !(c->GetStyle() & WS_TABSTOP)) continue;
            return c->GetDlgCtrlID();
        }
    }
    return -1;
}

int CDialog::DefaultButtonId() const {
    // A focused push button takes Enter; otherwise the template's default button.
    if (auto* f = dynamic_cast<const CButton*>(GetDlgItem(focus_)); f && f->Kind() == ControlKind::PushButton)
        return focus_;
    for (const CWndControl* c : order_)
        if (auto* b = dynamic_cast<const CButton*>(c); b && b->IsDefaultButton()) return b->GetDlgCtrlID();
    // Without any button to press this gives -1, and UserEnter then sends IDOK as a command.
    return GetDlgItem(IDOK) ? IDOK : -1;
}

// May run the KillFocus and SetFocus handlers, so callers must check afterwards that the dialog
// still accepts input.
void CDialog::FocusForClick(int id) {
    CWndControl* c = GetDlgItem(id);
    if (c && IsFocusableKind(c->Kind())) UserFocus(id);
}

void CDialog::ClickButton(int id) {
    // Looked up again here because a focus handler may have disabled the button since the click
    // began.
    auto* c = EnabledItem(id);
    if (!c) return;
    if (auto* b = dynamic_cast<CButton*>(c); b && b->Kind() == ControlKind::CheckBox && b->IsAutoCheckBox())
        b->SetCheck(b->GetCheck() == CButton::BST_CHECKED ? CButton::BST_UNCHECKED : CButton::BST_CHECKED);
    else if (b && b->IsAutoRadioButton())
        CheckInGroup(*b);
    // Sent after the check mark has changed, so the handler reads the new state.
    SendNotify(id, NotifyCode::Clicked);
}

// A group is the unbroken run of radio buttons around this one in template order. With radio A,
// radio B, a label and radio C, checking B clears A and leaves C alone.
void CDialog::CheckInGroup(CButton& radio) {
    const auto at = std::find(order_.begin(), order_.end(), &radio);
    if (at == order_.end()) return;
    auto isRadio = [](const CWndControl* c) { return c->Kind() == ControlKind::RadioButton; };
    auto first = at;
    while (first != order_.begin() && isRadio(*(first - 1))) --first;
    for (auto it = first; it != order_.end() && isRadio(*it); ++it)
        if (*it != &radio && static_cast<CButton*>(*it)->GetCheck() != CButton::BST_UNCHECKED)
            static_cast<CButton*>(*it)->SetCheck(CButton::BST_UNCHECKED);
    // Checked last, so an observer never sees two checked buttons in the group during the switch.
    radio.SetCheck(CButton::BST_CHECKED);
}

void CDialog::UserClick(int id) {
    if (!Accepting() || !EnabledItem(id)) return;
    FocusForClick(id);   // the mouse press moves the focus before the click arrives
    if (Accepting()) ClickButton(id);
}

void CDialog::UserSetCheck(int id, int state) {
    if (!Accepting()) return;
    auto* b = dynamic_cast<CButton*>(EnabledItem(id));
    // Setting the state a button already has is no click and sends nothing.
    if (!b || b->GetCheck() == state) return;
    FocusForClick(id);
    if (!Accepting() || !b->IsWindowEnabled()) return;
    // A click never clears a radio button; checking one clears its group.
    if (b->IsAutoRadioButton() && state == CButton::BST_CHECKED)
        CheckInGroup(*b);
    else if (b->IsAutoRadioButton())
        return;
    else
        b->SetCheck(state);
    SendNotify(id, NotifyCode::Clicked);
}

void CDialog::UserSelect(int id, int index) {
    if (!Accepting()) return;
    CWndControl* c = EnabledItem(id);
    if (dynamic_cast<CComboBox*>(c)) {
        UserPickComboItem(id, index);
        return;
    }
    auto* list = dynamic_cast<CListBox*>(c);
    if (!list || index < 0 || index >= list->GetCount()) return;
    FocusForClick(id);
    if (!Accepting()) return;
    // In a multiple-selection list this also clears the other items, as a plain click does.
    list->SetCurSel(index);
    SendNotify(id, NotifyCode::SelChange);
}

void CDialog::UserSetSelection(int id, const std::vector<int>& indexes) {
    if (!Accepting()) return;
    auto* list = dynamic_cast<CListBox*>(EnabledItem(id));
    if (!list) return;
    // All indexes are checked before anything changes, so one bad index leaves the selection as it
    // was.
    for (int i : indexes)
        if (i < 0 || i >= list->GetCount()) return;
    if (!list->IsMultiSelect()) {
        if (indexes.size() == 1) UserSelect(id, indexes.front());
        return;
    }
    FocusForClick(id);
    if (!Accepting()) return;
    // Sets the flags directly instead of through SetSel, so the whole new selection is reported as
    // one change.
    std::fill(list->selected_.begin(), list->selected_.end(), false);
    for (int i : indexes) list->selected_[static_cast<size_t>(i)] = true;
    list->caret_ = indexes.empty() ? list->caret_ : indexes.back();
    list->Changed();
    SendNotify(id, NotifyCode::SelChange);
}

void CDialog::UserDoubleClick(int id, int index) {
    if (!Accepting()) return;
    auto* list = dynamic_cast<CListBox*>(EnabledItem(id));
    if (!list || index < 0 || index >= list->GetCount()) return;
    // The first click of the pair selects and sends SelChange; DblClk follows only if that handler
    // left the dialog open.
    UserSelect(id, index);
    if (Accepting()) SendNotify(id, NotifyCode::DblClk);
}

// Replaces the whole text, as if the user had typed it over the old one. Drop-down lists,
// read-only edits and other kinds of control take no typing.
void CDialog::UserType(int id, const CString& text) {
    if (!Accepting()) return;
    CWndControl* c = EnabledItem(id);
    if (!c) return;
    if (auto* combo = dynamic_cast<CComboBox*>(c)) {
        if (combo->IsDropDownList()) return;
    } else if (c->Kind() != ControlKind::Edit || (c->GetStyle() & ES_READONLY)) {
        return;
    }
    FocusForClick(id);
    if (!Accepting()) return;
    if (auto* combo = dynamic_cast<CComboBox*>(c)) combo->cur_ = -1;   // typed text is no list pick
    c->SetWindowText(text);
    SendNotify(id, NotifyCode::EditChange);
}

void CDialog::UserPickComboItem(int id, int index) {
    if (!Accepting()) return;
    auto* combo = dynamic_cast<CComboBox*>(EnabledItem(id));
    if (!combo || index < 0 || index >= combo->GetCount()) return;
    FocusForClick(id);
    if (!Accepting()) return;
    combo->SetCurSel(index);
    SendNotify(id, NotifyCode::SelChange);
}

void CDialog::UserFocus(int id) {
    // A control that already has the focus hears nothing, so repeated clicks on it send no focus
    // notifications.
    if (!Accepting() || id == focus_) return;
    CWndControl* c = EnabledItem(id);
    if (!c || !IsFocusableKind(c->Kind())) return;
    const int old = focus_;
    focus_ = id;   // the old control hears KillFocus with the focus already moved
    if (old >= 0) SendNotify(old, NotifyCode::KillFocus);
    if (Accepting()) SendNotify(id, NotifyCode::SetFocus);
}

void CDialog::UserEnter() {
    if (!Accepting()) return;
    const int id = DefaultButtonId();
    if (id < 0) {
        DispatchCommand(IDOK);
        return;
    }
    // Unlike a mouse click this leaves the focus where it is. If the default button is disabled,
    // Enter does nothing.
    ClickButton(id);
}

void CDialog::UserEscape() {
    if (!Accepting()) return;
    // Needs no Cancel button in the template.
    DispatchCommand(IDCANCEL);
}

void CDialog::UserHelp() {
    if (!Accepting()) return;
    DispatchCommand(ID_HELP);
}

void CDialog::UserMenu(unsigned command) {
    if (!Accepting()) return;
    OnMenuCommand(command);
}

void CDialog::UserSysMenu(unsigned command) {
    if (!Accepting()) return;
    OnSysCommand(command);
}

// ---- CScriptedRunner ------------------------------------------------------------------

CScriptedRunner::CScriptedRunner() : previous_(GetModalRunner()) { SetModalRunner(this); }

// Runners nest like a stack: each one puts back the runner it found, so they must be destroyed in
// the reverse order of their creation.
CScriptedRunner::~CScriptedRunner() { SetModalRunner(previous_); }

// Plays one queued script per opened dialog, in order, then the default script for any further
// ones. Problems are collected and the dialog is cancelled, so a run goes on without waiting for
// input.
void CScriptedRunner::RunModal(CDialog& dialog) {
    opened.push_back(dialog.Template().resourceId);
    Script script;
    // The index moves on before the script runs, so a dialog opened from inside it gets the next
    // script.
    if (next_ < scripts_.size())
        script = scripts_[next_++];   // a copy: the script may queue more
    else
        script = default_;
    if (!script) {
        problems.push_back(DialogName(dialog) + ": no script");
        dialog.EndDialog(IDCANCEL);
        return;
    }
    script(dialog);
    // DoModal would cancel an open dialog anyway; ending it here also records which script forgot
    // to.
    if (!dialog.HasEnded()) {
        problems.push_back(DialogName(dialog) + ": left open by its script");
        dialog.EndDialog(IDCANCEL);
    }
}
