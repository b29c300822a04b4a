#pragma once
// Dialogs and controls without a display. A dialog and its controls are plain
// objects that hold their state; a modal runner (Qt, scripted for tests, or
// the batch converter's policy) shows them and turns user actions into the
// same notifications. Setting state from code raises no notification.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/cstring.h"

// ---- templates: data, in dialog units ------------------------------------

enum class ControlKind {
    Static, GroupBox, Edit, PushButton, CheckBox, ListBox, ComboBox, ProgressBar, Icon, ListView, RadioButton
};
// The kinds that take the focus (and a tab stop).
bool IsFocusableKind(ControlKind kind);

enum : unsigned {
    // general
    WS_TABSTOP = 0x00010000, WS_DISABLED = 0x08000000, WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000, WS_BORDER = 0x00800000,
    // buttons
    BS_DEFPUSHBUTTON = 0x0001, BS_AUTOCHECKBOX = 0x0003, BS_AUTORADIOBUTTON = 0x0009, BS_ICON = 0x0040,
    BS_MULTILINE = 0x2000,
    // edits
    ES_CENTER = 0x0001, ES_AUTOHSCROLL = 0x0080, ES_READONLY = 0x0800,
    // statics
    SS_CENTER = 0x0001, SS_LEFTNOWORDWRAP = 0x000C,
    // list boxes
    LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_EXTENDEDSEL = 0x0800,
    // combo boxes
    CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003, CBS_SORT = 0x0100, CBS_NOINTEGRALHEIGHT = 0x0400,
};

// Dialog styles.
enum : unsigned {
    DS_MODALFRAME = 0x80, WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000,
    WS_MINIMIZEBOX = 0x00020000, WS_POPUP = 0x80000000, WS_EX_APPWINDOW = 0x40000,
    WS_THICKFRAME = 0x00040000,   // a sizing border: the user may make the dialog larger
};

// How a control follows a dialog made larger than its template: each edge
// moves by this many halves of the growth (0 stays, 1 half, 2 all of it).
struct ControlGrowth {
    unsigned char left = 0, top = 0, right = 0, bottom = 0;
};

struct ControlTemplate {
    int id = -1;          // -1 for statics without an id
    ControlKind kind = ControlKind::Static;
    CString text;         // "&" marks the mnemonic, "&&" is one ampersand
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = 0;
    unsigned iconId = 0;  // icon controls and icon buttons
};

struct MenuItem {
    CString text;               // empty text with command 0: separator
    unsigned command = 0;
    std::vector<MenuItem> items;  // a pop-up when not empty
};

struct DialogTemplate {
    unsigned resourceId = 0;
    CString caption;
    int cx = 0, cy = 0;
    CString fontName = "MS Sans Serif";
    int pointSize = 8;
    unsigned style = 0;
    std::vector<ControlTemplate> controls;   // in tab order
    std::vector<ControlGrowth> growth;       // with a sizing border: per control, in that order
    std::vector<MenuItem> menu;              // empty: no menu bar
};

// ---- controls -------------------------------------------------------------

class CDialog;

enum class NotifyCode { Clicked, SelChange, DblClk, EditChange, KillFocus, SetFocus, DropDown, ColumnClick };

class CWndControl {
public:
    virtual ~CWndControl() = default;
    int GetDlgCtrlID() const { return id_; }
    ControlKind Kind() const { return kind_; }
    const ControlTemplate& Template() const { return tpl_; }
    unsigned GetStyle() const { return tpl_.style; }

    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const { return enabled_; }
    virtual void SetWindowText(const CString& text);
    virtual CString GetWindowText() const { return text_; }

    // Called by the dialog when the control is created from its template.
    virtual void Attach(CDialog* owner, const ControlTemplate& tpl);
    CDialog* Owner() const { return owner_; }

protected:
    friend class CDialog;
    void Changed();   // tells the dialog's observer that state changed from code
    // A member control bound by data exchange takes over the state of the
    // default control it replaces.
    virtual void CopyStateFrom(const CWndControl& from);

    CDialog* owner_ = nullptr;
    ControlTemplate tpl_;
    int id_ = -1;
    ControlKind kind_ = ControlKind::Static;
    bool enabled_ = true;
    CString text_;
};

class CStatic : public CWndControl {};
class CEdit : public CWndControl {};

class CButton : public CWndControl {
public:
    enum { BST_UNCHECKED = 0, BST_CHECKED = 1 };
    int GetCheck() const { return check_; }
    void SetCheck(int state);
    void SetIcon(unsigned iconId);
    unsigned GetIcon() const { return icon_; }
    void Attach(CDialog* owner, const ControlTemplate& tpl) override;
    bool IsAutoCheckBox() const { return (tpl_.style & 0xF) == BS_AUTOCHECKBOX; }
    // A click checks it and clears the radio buttons next to it in the
    // template: a run of radio buttons is one group.
    bool IsAutoRadioButton() const { return kind_ == ControlKind::RadioButton && (tpl_.style & 0xF) == BS_AUTORADIOBUTTON; }
    bool IsDefaultButton() const { return kind_ == ControlKind::PushButton && (tpl_.style & 0xF) == BS_DEFPUSHBUTTON; }

protected:
    void CopyStateFrom(const CWndControl& from) override;

private:
    int check_ = 0;
    unsigned icon_ = 0;
};

enum : int { LB_ERR = -1, CB_ERR = -1 };

// Sorted controls order items by their bytes with a-z folded to A-Z, compared
// unsigned; equal items keep insertion order.
// The order of sorted controls: negative, zero or positive.
int CompareSortOrder(std::string_view a, std::string_view b);
// Which item comes at each place in that order: equal items as given.
std::vector<size_t> SortedPositions(const std::vector<CString>& items);
std::vector<size_t> SortedPositions(const std::vector<std::string_view>& items);

// An array of a control's items, made only by std::make_shared, so that
// whoever shows it can share it instead of copying it.
class CItemArray : public std::vector<CString>, public std::enable_shared_from_this<CItemArray> {
public:
    CItemArray() = default;
    explicit CItemArray(std::vector<CString> items) : std::vector<CString>(std::move(items)) {}
};

// Items to fill a control with, shared: a control holds the same array
// until it changes its items, so filling many controls (or one control many
// times) from one array copies nothing.
struct CListItems {
    std::shared_ptr<const CItemArray> items;   // null: none
    bool sorted = false;   // already in the order of sorted controls
};

// The items of a list or combo box: an array shared with whoever filled the
// control, copied only when the control changes it while others hold it.
class CControlItems {
public:
    const CItemArray& Get() const;
    const std::vector<CString>* Shared() const { return items_.get(); }
    void Share(std::shared_ptr<const CItemArray> items);
    void Take(std::vector<CString> items);
    // Shares the array when the control keeps its order, else takes it sorted.
    void Fill(const CListItems& items, bool sortedControl);
    std::vector<CString>& Edit();

private:
    std::shared_ptr<const CItemArray> items_;
    bool own_ = false;   // made by Take or Edit, so it may change in place when no one shares it
};

class CListBox : public CWndControl {
public:
    int AddString(const CString& item);   // returns the position it landed at
    void ResetContent();
    // ResetContent, then AddString of each item, in one step: a sorted list
    // sorts them once, into the order that adding them one by one gives.
    void SetItems(const CStringArray& items);
    // The same from a shared array: taken as it is when the list keeps the
    // array's order (unsorted, or the array is sorted), else sorted once.
    void SetItems(const CListItems& items);
    bool IsSorted() const { return (tpl_.style & LBS_SORT) != 0; }
    int GetCount() const { return static_cast<int>(items_.Get().size()); }
    // A position outside the list gives the empty string.
    void GetText(int index, CString& out) const { out = GetText(index); }
    CString GetText(int index) const { return InRange(index) ? items_.Get()[static_cast<size_t>(index)] : CString(); }
    // Single selection.
    // On an extended list box GetCurSel gives the item with the caret and
    // SetCurSel makes the item the only selected one.
    int GetCurSel() const;
    int SetCurSel(int index);   // -1 clears; returns LB_ERR when out of range
    // Extended (multiple) selection.
    bool IsMultiSelect() const { return (tpl_.style & LBS_EXTENDEDSEL) != 0; }
    int GetSel(int index) const;
    int SetSel(int index, bool select = true);   // -1 for all items
    int GetSelCount() const;
    bool HasSelection() const;
    const CItemArray& Items() const { return items_.Get(); }
    // The array shown, to tell whether it is one whose positions are indexed.
    const std::vector<CString>* SharedItems() const { return items_.Shared(); }
    const std::vector<bool>& Selection() const { return selected_; }

protected:
    void CopyStateFrom(const CWndControl& from) override;

private:
    friend class CDialog;
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }
    void ItemsSet();
    CControlItems items_;
    std::vector<bool> selected_;
    int caret_ = -1;
};

class CComboBox : public CWndControl {
public:
    bool IsDropDownList() const { return (tpl_.style & 0x3) == CBS_DROPDOWNLIST; }
    int AddString(const CString& item);
    void ResetContent();   // also clears the text
    // ResetContent, then AddString of each item, in one step (see CListBox).
    void SetItems(const CStringArray& items);
    void SetItems(const CListItems& items);
    bool IsSorted() const { return (tpl_.style & CBS_SORT) != 0; }
    int GetCount() const { return static_cast<int>(items_.Get().size()); }
    CString GetLBText(int index) const {   // empty outside the list
        return index >= 0 && index < GetCount() ? items_.Get()[static_cast<size_t>(index)] : CString();
    }
    int GetCurSel() const { return cur_; }
    int SetCurSel(int index);   // also sets the text; -1 clears both
    // Selects the first item from start+1 on that begins with the prefix
    // (case-insensitive); returns its index or CB_ERR.
    int SelectString(int startAfter, const CString& prefix);
    void SetWindowText(const CString& text) override;   // ignored by a drop-down list
    CString GetWindowText() const override;
    const CItemArray& Items() const { return items_.Get(); }

protected:
    void CopyStateFrom(const CWndControl& from) override;

private:
    friend class CDialog;
    void ItemsSet();
    CControlItems items_;
    int cur_ = -1;
};

class CProgressCtrl : public CWndControl {
public:
    void SetRange32(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int GetLower() const { return lower_; }
    int GetUpper() const { return upper_; }

protected:
    void CopyStateFrom(const CWndControl& from) override;

private:
    int lower_ = 0, upper_ = 100, pos_ = 0;
};

// ---- data exchange ----------------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, bool save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int id, CWndControl& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// Reading takes the text shown; writing selects the first item that begins
// with the value (case-insensitive) and sets the text only when none does.
void DDX_CBString(CDataExchange* pDX, int id, CString& value);

// ---- runners -----------------------------------------------------------------

// Hears every change made from code, so a view can mirror it.
class IControlObserver {
public:
    virtual ~IControlObserver() = default;
    virtual void ControlChanged(CWndControl& control) = 0;
    virtual void DialogEnded(int result) = 0;
};

class IModalRunner {
public:
    virtual ~IModalRunner() = default;
    // Shows the initialised dialog and returns once EndDialog was called.
    virtual void RunModal(CDialog& dialog) = 0;
};

void SetModalRunner(IModalRunner* runner);
IModalRunner* GetModalRunner();

// Command ids the framework knows.
enum : unsigned { ID_HELP = 57670, ID_HELP_FINDER = 57667, ID_DEFAULT_HELP = 57671, HID_BASE_RESOURCE = 0x20000 };

// ---- the dialog ---------------------------------------------------------------

class CDialog {
public:
    explicit CDialog(const DialogTemplate& tpl, CDialog* parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Creates the controls, runs OnInitDialog, hands the dialog to the modal
    // runner and returns the closing result (IDOK = 1, IDCANCEL = 2). Without
    // a runner the dialog is cancelled; a dialog already running gives -1.
    // The first EndDialog of a run decides the result.
    virtual int DoModal();
    virtual bool OnInitDialog();   // default: UpdateData(false), true
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();       // UpdateData(true), then EndDialog(IDOK)
    virtual void OnCancel();   // EndDialog(IDCANCEL)
    // Help requests end here; the default passes them to the platform.
    virtual void WinHelp(unsigned long data, unsigned command = 1);
    virtual void OnSysCommand(unsigned command);
    // A runner that puts the dialog on screen calls this once, after
    // OnInitDialog and before showing it (WM_SHOWWINDOW).
    virtual void OnShowWindow() {}
    virtual void OnMenuCommand(unsigned command);   // default: the message map
    // F1 and the Help button: the topic numbered like the dialog's resource.
    virtual void OnHelp();

    void EndDialog(int result);
    bool UpdateData(bool saveAndValidate = true);
    bool IsRunning() const { return running_; }
    bool HasEnded() const { return ended_; }
    int Result() const { return result_; }

    const DialogTemplate& Template() const { return tpl_; }
    // The size in dialog units: the template's, or larger for a dialog with a
    // sizing border. Set before it shows; a runner sets it as the user resizes.
    void SetDialogSize(int cx, int cy);
    int DialogWidth() const { return width_; }
    int DialogHeight() const { return height_; }
    CDialog* GetParent() const { return parent_; }
    CWndControl* GetDlgItem(int id) const;   // nullptr when there is none
    template <class T> T& Item(int id) const { return dynamic_cast<T&>(*GetDlgItem(id)); }
    const std::vector<CWndControl*>& ControlsInOrder() const { return order_; }

    // Message map: handler for a control id and notification.
    void OnNotify(int id, NotifyCode code, std::function<void()> handler);
    void OnCommand(unsigned command, std::function<void()> handler);

    // System menu items the dialog adds (after a separator).
    void AppendSystemMenuItem(unsigned command, const CString& text);
    const std::vector<MenuItem>& SystemMenuItems() const { return sysMenu_; }

    // Called by the framework and by runners: delivers a notification.
    void SendNotify(int id, NotifyCode code);

    // ---- user actions, as a runner (or a test) performs them ----------------
    void UserClick(int id);   // moves the focus to the control first, as a mouse press does
    void UserSetCheck(int id, int state);   // a click that leaves the box in this state
    void UserSelect(int id, int index);     // single selection, or replaces an extended one
    void UserSetSelection(int id, const std::vector<int>& indexes);   // extended selection
    void UserDoubleClick(int id, int index);
    void UserType(int id, const CString& text);   // edit or combo text typed
    void UserPickComboItem(int id, int index);    // chosen from a combo's list
    void UserFocus(int id);   // moves the focus; the old control gets KillFocus
    void UserEnter();         // Enter: a focused push button, else the default button
    void UserEscape();        // Escape and the close box
    void UserHelp();          // F1
    void UserMenu(unsigned command);
    void UserSysMenu(unsigned command);
    int FocusId() const { return focus_; }

    void SetObserver(IControlObserver* observer) { observer_ = observer; }
    IControlObserver* Observer() const { return observer_; }

    // Binding from data exchange: the member control replaces the default one.
    void BindControl(int id, CWndControl& control);

protected:
    void CreateControls();

private:
    // Command routing shared by clicks, menus and keys: the message map
    // first, then the built-in commands.
    void DispatchCommand(unsigned command);
    static void RunHandler(const std::function<void()>& handler);
    bool Accepting() const { return running_ && !ended_; }
    CWndControl* EnabledItem(int id) const;
    void FocusForClick(int id);
    void ClickButton(int id);
    void CheckInGroup(CButton& radio);
    int FirstFocusId() const;
    int DefaultButtonId() const;

    DialogTemplate tpl_;
    CDialog* parent_;
    std::vector<std::unique_ptr<CWndControl>> owned_;
    std::map<int, CWndControl*> byId_;
    std::vector<CWndControl*> order_;
    std::map<std::pair<int, NotifyCode>, std::function<void()>> notifyMap_;
    std::map<unsigned, std::function<void()>> commandMap_;
    std::vector<MenuItem> sysMenu_;
    IControlObserver* observer_ = nullptr;
    bool running_ = false;
    bool ended_ = false;
    int result_ = 0;
    int focus_ = -1;
    int width_ = 0, height_ = 0;
};

// The dialog that owns dialogs made without a parent and every message box.
void SetMainWindow(CDialog* dialog);
CDialog* GetMainWindow();

// ---- the scripted runner for tests -------------------------------------------

// Answers each modal dialog with the next script; a script acts through the
// User* calls and should end the dialog. A dialog whose script did not end it,
// or a dialog for which no script was queued, is cancelled and recorded.
class CScriptedRunner : public IModalRunner {
public:
    using Script = std::function<void(CDialog&)>;
    CScriptedRunner();
    ~CScriptedRunner() override;
    void RunModal(CDialog& dialog) override;
    void Queue(Script script) { scripts_.push_back(std::move(script)); }
    // Every dialog is answered by this function (after the queue is empty).
    void SetDefault(Script script) { default_ = std::move(script); }
    std::vector<unsigned> opened;     // resource ids, in the order shown
    std::vector<CString> problems;    // dialogs left open or unscripted

private:
    IModalRunner* previous_;
    std::vector<Script> scripts_;
    size_t next_ = 0;
    Script default_;
};
