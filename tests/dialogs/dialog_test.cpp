// The dialog framework without a display, driven through the scripted runner.
#include "dialogs/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"

namespace {

using K = ControlKind;

// The expected log lines further down spell these ids as numbers, so "100:KillFocus" is IDC_NAME;
// renumbering here breaks those strings.
enum : int {
    IDC_NAME = 100, IDC_AGREE = 101, IDC_PATH = 102, IDC_KIND = 103, IDC_LIST = 104, IDC_MULTI = 105,
    IDC_APPLY = 106, IDC_LOCKED = 107, IDC_NOTE = 108, IDC_BAR = 109, IDC_SORTED_COMBO = 110,
};

// Builds the form most tests share. The resource id is a parameter because the runner's record of
// opened dialogs and the help contexts are checked by it.
DialogTemplate FormTemplate(unsigned resourceId = 300) {
    DialogTemplate t;
    t.resourceId = resourceId;
    t.caption = "Form";
    t.cx = 200;
    t.cy = 150;
    // The order matters. IDC_LOCKED is disabled and comes before the other tab stops, so the first
    // focus has something to skip. Sorted and unsorted variants stand side by side: IDC_LIST,
    // IDC_KIND and IDC_SORTED_COMBO sort, IDC_MULTI and IDC_PATH keep the order of adding.
    t.controls = {
        {-1, K::Static, "&Name:", 5, 5, 40, 8, 0, 0},
        {IDC_LOCKED, K::Edit, "", 50, 5, 100, 12, WS_TABSTOP | WS_DISABLED, 0},
        {IDC_NAME, K::Edit, "", 50, 20, 100, 12, WS_TABSTOP, 0},
        {IDC_AGREE, K::CheckBox, "&Agree", 50, 35, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
        {IDC_PATH, K::ComboBox, "", 50, 50, 100, 60, CBS_DROPDOWN | WS_TABSTOP, 0},
        {IDC_KIND, K::ComboBox, "", 50, 65, 100, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP, 0},
        {IDC_LIST, K::ListBox, "", 5, 80, 90, 40, LBS_NOTIFY | LBS_SORT | WS_TABSTOP, 0},
        {IDC_MULTI, K::ListBox, "", 100, 80, 90, 40, LBS_NOTIFY | LBS_EXTENDEDSEL | WS_TABSTOP, 0},
        {IDC_NOTE, K::Edit, "", 5, 122, 90, 12, ES_READONLY | WS_TABSTOP, 0},
        {IDC_BAR, K::ProgressBar, "", 100, 122, 90, 8, WS_BORDER, 0},
        {IDC_SORTED_COMBO, K::ComboBox, "", 5, 135, 40, 40, CBS_DROPDOWN | CBS_SORT, 0},
        {IDOK, K::PushButton, "OK", 50, 135, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {IDCANCEL, K::PushButton, "Cancel", 95, 135, 40, 14, WS_TABSTOP, 0},
        {IDC_APPLY, K::PushButton, "A&pply", 140, 135, 40, 14, WS_TABSTOP, 0},
        {static_cast<int>(ID_HELP), K::PushButton, "&Help", 160, 5, 30, 14, WS_TABSTOP, 0},
    };
    return t;
}

// A dialog in the manner of the program's own: plain members exchanged with
// the controls, one bound member control, every notification logged.
class FormDlg : public CDialog {
public:
    // Maps a logging handler for each pair of listed id and code, 9 ids by 6 codes less one. IDOK
    // with Clicked is left out because a mapped handler replaces the built-in command, and OK
    // would then no longer close the form.
    explicit FormDlg(CDialog* parent = nullptr, unsigned resourceId = 300)
        : CDialog(FormTemplate(resourceId), parent) {
        for (int id : std::initializer_list<int>{IDC_NAME, IDC_AGREE, IDC_PATH, IDC_KIND, IDC_LIST, IDC_MULTI, IDC_APPLY, IDC_NOTE, IDOK})
            for (NotifyCode code : {NotifyCode::Clicked, NotifyCode::SelChange, NotifyCode::DblClk,
                                    NotifyCode::EditChange, NotifyCode::KillFocus, NotifyCode::SetFocus})
                if (!(id == IDOK && code == NotifyCode::Clicked)) OnNotify(id, code, [this, id, code] { Log(id, code); });
    }

    // Fills the combo boxes and lists first and calls the base class last, since that call writes
    // the members to the controls. With the order reversed, Path would find no entry to select.
    bool OnInitDialog() override {
        for (const char* p : {"/home/ann/books.iif", "/home/Bob/export.iif", "/home/bob/other.iif"})
            GetCombo(IDC_PATH).AddString(p);
        // Added out of order on purpose: the sorted control must bring them to Amex, mastercard,
        // Visa, and the tests pick by those positions.
        for (const char* k : {"Visa", "Amex", "mastercard"}) GetCombo(IDC_KIND).AddString(k);
        // Filled before binding: the member takes these over.
        for (const char* s : {"pear", "Apple", "fig"}) Item<CListBox>(IDC_LIST).AddString(s);
        for (const char* s : {"one", "two", "three", "four"}) Item<CListBox>(IDC_MULTI).AddString(s);
        return CDialog::OnInitDialog();
    }

    // Serves both directions: members to controls when the form opens or UpdateData(false) is
    // called, controls to members on OK. It therefore runs more than once on the same controls,
    // and DDX_Control must leave a member that is already bound as it is.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_LIST, List);
        DDX_Text(pDX, IDC_NAME, Name);
        DDX_Check(pDX, IDC_AGREE, Agree);
        DDX_CBString(pDX, IDC_PATH, Path);
        // Exchanged as text although the control is a drop-down list, which takes no text from
        // code. The starting value "Amex" is therefore not shown, and only a pick gives the field
        // a text to read back.
        DDX_Text(pDX, IDC_KIND, Kind);
        DDX_Text(pDX, IDC_NOTE, Note);
    }

    CComboBox& GetCombo(int id) { return Item<CComboBox>(id); }
    // Writes one line per notification: id, code, the control's state and the focus at that
    // moment. Taking state and focus inside the handler is what lets the tests prove that a change
    // came before its notification.
    void Log(int id, NotifyCode code) {
        CString state;
        if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) state = std::to_string(b->GetCheck());
        if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(id))) state = std::to_string(l->GetCurSel());
        // For the editable fields the text tells more than a selection index. An empty text drops
        // the "=" part, which gives lines such as "102:SetFocus focus 102".
        if (id == IDC_PATH || id == IDC_NAME) state = GetDlgItem(id)->GetWindowText();
        events.push_back(std::to_string(id) + ":" + CodeName(code) + (state.empty() ? "" : "=" + state) +
                         " focus " + std::to_string(FocusId()));
    }
    // Gives the codes the names used in the expected logs. DropDown and ColumnClick have names
    // too, though the constructor maps no handler for them.
    static std::string CodeName(NotifyCode c) {
        switch (c) {
        case NotifyCode::Clicked: return "Clicked";
        case NotifyCode::SelChange: return "SelChange";
        case NotifyCode::DblClk: return "DblClk";
        case NotifyCode::EditChange: return "EditChange";
        case NotifyCode::KillFocus: return "KillFocus";
        case NotifyCode::SetFocus: return "SetFocus";
        case NotifyCode::DropDown: return "DropDown";
        case NotifyCode::ColumnClick: return "ColumnClick";
        }
        return "?";
    }

    // Takes the place of the control the template made for IDC_LIST, so tests can reach the list
    // through the member or through the dialog.
    CListBox List;
    // The starting values differ from what the template gives the controls, so a form that skipped
    // the first exchange would be noticed.
    CString Name = "Ann";
    int Agree = 1;
    CString Path;
    CString Kind = "Amex";
    CString Note = "read only";
    // Notification lines in the order they arrived. Changes made by code must leave it empty.
    std::vector<std::string> events;
};

// Logs what the dialog tells its observer: the id of each changed control, repeats included, and
// the result when the dialog ends. Tests clear the first list just before the step they want to
// count.
class RecordingObserver : public IControlObserver {
public:
    void ControlChanged(CWndControl& control) override { changed.push_back(control.GetDlgCtrlID()); }
    void DialogEnded(int result) override { ended.push_back(result); }
    std::vector<int> changed;
    std::vector<int> ended;
};

// Returns a copy, so a result held by a test does not follow later changes of the list.
std::vector<CString> Items(const CListBox& l) { return l.Items(); }

// A fill from a shared array gives what adding its items one by one gives;
// the control takes the array itself when it keeps the array's order, and a
// change of the control's items leaves the array as it was.
template <class Control>
void ExpectSharedFill(Control& control, const CStringArray& given, const std::vector<CString>& oneByOne) {
    // Decides whether an array not marked as sorted may be taken over: an unsorted control can use
    // any order, a sorted one has to arrange its own copy.
    const bool sorted = control.IsSorted();
    // One array holds the items as given and is passed with the sorted flag off; the next holds
    // them in the control's own order and is passed with it on.
    const auto asGiven = std::make_shared<const CItemArray>(std::vector<CString>(given.begin(), given.end()));
    const auto inOrder = std::make_shared<const CItemArray>(oneByOne);
    // The last entry has no array at all and must simply empty the control.
    for (const CListItems& items : {CListItems{asGiven, false}, CListItems{inOrder, true}, CListItems{}}) {
        control.SetItems(items);
        const std::vector<CString> expected = items.items ? oneByOne : std::vector<CString>();
        EXPECT_EQ(control.Items(), expected);
        // Skipped for empty arrays, where equal or different data pointers would prove nothing.
        if (items.items && !items.items->empty()) {
            // Equal data pointers mean that the control uses the shared array itself. That is
            // expected when the array is marked sorted or the control does not sort; otherwise the
            // control must hold its own.
            EXPECT_EQ(control.Items().data() == items.items->data(), items.sorted || !sorted);
        }
        // A copy of the contents taken before the change below, since comparing the shared array
        // with itself could not show that it was altered.
        const std::vector<CString> before = items.items ? std::vector<CString>(*items.items) : std::vector<CString>();
        // The control may be using the shared array at this point, so adding an item has to give
        // it storage of its own first.
        control.AddString("added");
        EXPECT_EQ(control.GetCount(), static_cast<int>(expected.size()) + 1);
        if (items.items) {
            EXPECT_EQ(*items.items, before);
        }
    }
}

// ---- the sort rule ---------------------------------------------------------------

TEST(DialogSortRule, ComparesBytesWithLettersFoldedToUpperCase) {
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"apple", "APPLE", 0},
        {"apple", "Banana", -1},
        {"Zebra", "apple", 1},
        {"_under", "apple", 1},        // '_' (0x5F) sorts after A-Z, not before a-z
        {"[", "z", 1},                 // '[' is 0x5B, after the folded 'Z'
        {"abc", "abcd", -1},           // a prefix sorts first
        {"\xC3\xA9t\xC3\xA9", "zoo", 1},  // bytes from 0x80 up compare unsigned, after ASCII
        {"\xE9", "\xC3\xA9", 1},       // and among themselves by byte value, no folding
        {"\xE9", "\xC9", 1},           // no folding above 0x7F either
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        // Only the sign is part of the contract, so the result is reduced to -1, 0 or 1 before it
        // is compared.
        const int got = CompareSortOrder(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; a sort that relies on the rule needs both
        // directions to agree.
        const int back = CompareSortOrder(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(DialogSortRule, SortedControlsPlaceItemsAndKeepEqualItemsInInsertionOrder) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        auto& list = d.Item<CListBox>(IDC_LIST);
        // The form has already filled this list when it opened, and those items would shift the
        // positions checked below.
        list.ResetContent();
        std::vector<int> positions;
        // AddString returns where the item landed: "b" goes to 0, "A" in front of it to 0, the
        // accented item to 2, "a" after "A" to 1, "B" after "b" to 3, "_x" to 4, and the last "a"
        // behind both its equals to 2.
        for (const char* s : {"b", "A", "\xC3\xA9", "a", "B", "_x", "a"}) positions.push_back(list.AddString(s));
        EXPECT_EQ(positions, (std::vector<int>{0, 0, 2, 1, 3, 4, 2}));
        // "A", "a", "a" are equal and stay in the order added, as do "b" and "B".
        EXPECT_EQ(Items(list), (std::vector<CString>{"A", "a", "a", "b", "B", "_x", "\xC3\xA9"}));

        auto& combo = d.Item<CComboBox>(IDC_SORTED_COMBO);
        for (const char* s : {"visa", "AMEX", "Visa", "amex"}) combo.AddString(s);
        EXPECT_EQ(combo.Items(), (std::vector<CString>{"AMEX", "amex", "visa", "Visa"}));

        // Without the sort style the same calls leave the items in the order of adding.
        auto& unsorted = d.Item<CListBox>(IDC_MULTI);
        unsorted.ResetContent();
        for (const char* s : {"z", "a", "m"}) unsorted.AddString(s);
        EXPECT_EQ(Items(unsorted), (std::vector<CString>{"z", "a", "m"}));
        // Each script has to end its dialog; one that returns with the dialog open is cancelled
        // and noted as a problem.
        d.UserEscape();
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

// Filling in one step gives every control exactly what ResetContent and
// AddString item by item give, from any earlier state, and tells the
// observer once.
TEST(DialogSortRule, OneStepFillOrdersItemsAsAddingThemOneByOne) {
    CScriptedRunner runner;
    FormDlg dlg;
    RecordingObserver observer;
    // SetItems is given a CStringArray here while Items() yields a vector, so the expected order
    // is converted before it is fed back in.
    auto ArrayOf = [](const std::vector<CString>& items) {
        CStringArray array;
        for (const CString& item : items) array.Add(item);
        return array;
    };
    runner.Queue([&](CDialog& d) {
        d.SetObserver(&observer);
        // A fixed seed, so a failing round number points to the same items on every run.
        std::mt19937 rng(1729);
        // Few distinct bytes, so that equal items (by the folded order) are common.
        const std::string bytes = "aAbB_[z\xC3\xE9 ";
        auto randomItems = [&] {
            CStringArray items;
            // From 0 to 39 items, so the empty fill is covered as well.
            const size_t count = rng() % 40;
            for (size_t i = 0; i < count; ++i) {
                CString item;
                // Strings of 0 to 3 bytes; empty items and bytes above 0x7F are part of the mix.
                for (size_t k = rng() % 4; k > 0; --k) item += bytes[rng() % bytes.size()];
                items.Add(item);
            }
            return items;
        };
        for (int round = 0; round < 200; ++round) {
            const CStringArray items = randomItems();
            // One list sorts and the other does not, and the same checks must hold for both.
            for (int id : {IDC_LIST, IDC_MULTI}) {
                auto& list = d.Item<CListBox>(id);
                list.ResetContent();
                for (const CString& item : items) list.AddString(item);
                // The order built by single additions is the reference. It is copied here, before
                // the next fill replaces the contents.
                const std::vector<CString> oneByOne = list.Items();
                if (list.GetCount() > 0) list.SetSel(0);   // state that the fill must clear
                // Drops the changes reported while the reference was built, so that only the fill
                // is counted below.
                observer.changed.clear();
                list.SetItems(items);
                EXPECT_EQ(list.Items(), oneByOne) << "list " << id << ", round " << round;
                // The selection must have one cleared entry per new item, not the length or the
                // marks of the old contents.
                EXPECT_EQ(list.Selection(), std::vector<bool>(items.GetSize(), false));
                EXPECT_EQ(list.GetCurSel(), LB_ERR);
                // Exactly one entry: however many items arrive, the observer hears of the fill
                // once.
                EXPECT_EQ(observer.changed, std::vector<int>{id});
                // Items that come in that order keep it, equal ones too.
                list.SetItems(ArrayOf(oneByOne));
                EXPECT_EQ(list.Items(), oneByOne) << "list " << id << ", round " << round;
                ExpectSharedFill(list, items, oneByOne);
            }
            // A sorted drop-down list, an unsorted editable combo box and a sorted editable one.
            for (int id : {IDC_KIND, IDC_PATH, IDC_SORTED_COMBO}) {
                auto& combo = d.Item<CComboBox>(id);
                combo.ResetContent();
                for (const CString& item : items) combo.AddString(item);
                const std::vector<CString> oneByOne = combo.Items();
                combo.SetCurSel(0);
                // Leaves text in the two editable boxes that the fill has to clear; the drop-down
                // list ignores the call.
                combo.SetWindowText("typed");
                observer.changed.clear();
                combo.SetItems(items);
                EXPECT_EQ(combo.Items(), oneByOne) << "combo " << id << ", round " << round;
                EXPECT_EQ(combo.GetCurSel(), CB_ERR);
                EXPECT_EQ(combo.GetWindowText(), "");
                EXPECT_EQ(observer.changed, std::vector<int>{id});
                ExpectSharedFill(combo, items, oneByOne);
            }
        }
        d.UserEscape();
    });
    dlg.DoModal();
}

// ---- data exchange -----------------------------------------------------------------

TEST(DialogDataExchange, WritesMembersToControlsAndReadsThemBackOnOk) {
    // Covers a full round: members shown at opening, edits made as a user would, and the members
    // read back only when OK is clicked.
    CScriptedRunner runner;
    FormDlg dlg;
    dlg.Path = "/HOME/BOB";   // a prefix of two entries: the first one wins, whatever the case
    runner.Queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_NAME)->GetWindowText(), "Ann");
        EXPECT_EQ(d.Item<CButton>(IDC_AGREE).GetCheck(), 1);
        // Entry 0 belongs to ann, so the first entry beginning with the value, with case ignored,
        // is number 1. The field then shows that entry's own spelling.
        EXPECT_EQ(d.Item<CComboBox>(IDC_PATH).GetCurSel(), 1);
        EXPECT_EQ(d.GetDlgItem(IDC_PATH)->GetWindowText(), "/home/Bob/export.iif");
        EXPECT_EQ(d.GetDlgItem(IDC_KIND)->GetWindowText(), "");   // a drop-down list ignores the text
        EXPECT_EQ(d.GetDlgItem(IDC_NOTE)->GetWindowText(), "read only");
        d.UserType(IDC_NAME, "Bea");
        d.UserClick(IDC_AGREE);
        d.UserPickComboItem(IDC_KIND, 2);
        // The edit is read-only, so typing leaves it alone and Note comes back unchanged.
        d.UserType(IDC_NOTE, "changed");   // read-only: a person cannot type here
        d.UserType(IDC_PATH, "/tmp/new.iif");
        d.UserClick(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(runner.problems.empty());
    EXPECT_EQ(dlg.Name, "Bea");
    EXPECT_EQ(dlg.Agree, 0);
    EXPECT_EQ(dlg.Kind, "Visa");   // sorted: Amex, mastercard, Visa
    EXPECT_EQ(dlg.Note, "read only");
    EXPECT_EQ(dlg.Path, "/tmp/new.iif");
}

TEST(DialogDataExchange, ComboStringSetsTheTextOnlyWhenNoEntryBeginsWithTheValue) {
    // A sel of -1 means that no entry is selected and the field holds the value as plain text.
    struct Case {
        CString value, text;
        int sel;
    } cases[] = {
        {"/home/ann", "/home/ann/books.iif", 0},
        {"/HOME/bob/OTHER", "/home/bob/other.iif", 2},
        {"/home/carl/x.iif", "/home/carl/x.iif", -1},
        {"", "", -1},   // an empty field stays empty instead of showing the first entry
    };
    // Every case gets a new runner and a new form, so no text or selection carries over from the
    // case before.
    for (const Case& c : cases) {
        CScriptedRunner runner;
        FormDlg dlg;
        dlg.Path = c.value;
        runner.Queue([&c](CDialog& d) {
            EXPECT_EQ(d.Item<CComboBox>(IDC_PATH).GetCurSel(), c.sel) << c.value;
            EXPECT_EQ(d.GetDlgItem(IDC_PATH)->GetWindowText(), c.text) << c.value;
            d.UserEnter();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // The member receives the text on show, not the value it started with: "/home/ann" comes
        // back as "/home/ann/books.iif".
        EXPECT_EQ(dlg.Path, c.text);
    }
}

TEST(DialogDataExchange, BoundMemberTakesOverTheDefaultControl) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([&dlg](CDialog& d) {
        // Items added before binding are in the member now, sorted.
        EXPECT_EQ(d.GetDlgItem(IDC_LIST), &dlg.List);
        // The member was built without a dialog, so the binding has to give it an owner too.
        EXPECT_EQ(dlg.List.Owner(), &d);
        EXPECT_EQ(Items(dlg.List), (std::vector<CString>{"Apple", "fig", "pear"}));
        // Looking up the id is not enough: the member must also stand in the ordered list in place
        // of the control it replaced.
        EXPECT_NE(std::find(d.ControlsInOrder().begin(), d.ControlsInOrder().end(), &dlg.List),
                  d.ControlsInOrder().end());
        d.UserSelect(IDC_LIST, 1);
        EXPECT_EQ(dlg.List.GetCurSel(), 1);
        d.UserClick(IDOK);   // OK exchanges again; the member stays bound with its state
        EXPECT_EQ(d.GetDlgItem(IDC_LIST), &dlg.List);
        EXPECT_EQ(dlg.List.GetCurSel(), 1);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(runner.problems.empty());
}

TEST(DialogControls, TemplateStylesAndStateAfterCreation) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        EXPECT_FALSE(d.GetDlgItem(IDC_LOCKED)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_NAME)->IsWindowEnabled());
        // Statics without an id are created too, in template order.
        ASSERT_EQ(d.ControlsInOrder().size(), d.Template().controls.size());
        EXPECT_EQ(d.ControlsInOrder().front()->GetWindowText(), "&Name:");
        // Labels share the id -1, so they can be reached through the ordered list but not by id.
        EXPECT_EQ(d.GetDlgItem(-1), nullptr);
        EXPECT_NE(dynamic_cast<CProgressCtrl*>(d.GetDlgItem(IDC_BAR)), nullptr);
        // The first enabled tab stop has the focus: the disabled edit is skipped.
        EXPECT_EQ(d.FocusId(), IDC_NAME);
        d.UserEscape();
    });
    dlg.DoModal();
}

TEST(DialogControls, ListSelectionSingleAndExtended) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        // The list holds Apple, fig and pear, so 2 is the last valid index and 3 the first one
        // refused.
        auto& single = d.Item<CListBox>(IDC_LIST);
        EXPECT_EQ(single.GetCurSel(), LB_ERR);
        EXPECT_EQ(single.SetCurSel(2), 2);
        EXPECT_EQ(single.SetCurSel(3), LB_ERR);   // out of range: no change
        EXPECT_EQ(single.GetCurSel(), 2);
        // On a single-selection list SetSel moves the selection instead of adding to it.
        single.SetSel(0);
        EXPECT_EQ(single.GetCurSel(), 0);
        EXPECT_EQ(single.GetSelCount(), 1);
        single.SetCurSel(-1);
        EXPECT_FALSE(single.HasSelection());
        single.SetCurSel(1);
        // "aaa" sorts before "Apple", so "fig" moves from index 1 to 2 and the selection has to
        // follow it.
        single.AddString("aaa");   // inserted before the selection: the selection moves with its item
        EXPECT_EQ(single.GetText(single.GetCurSel()), "fig");
        EXPECT_EQ(single.GetText(99), "");   // outside the list: empty, no crash
        EXPECT_EQ(single.GetText(-1), "");

        auto& multi = d.Item<CListBox>(IDC_MULTI);
        ASSERT_TRUE(multi.IsMultiSelect());
        multi.SetSel(0);
        multi.SetSel(2);
        EXPECT_EQ(multi.GetSelCount(), 2);
        EXPECT_EQ(multi.GetSel(0), 1);
        EXPECT_EQ(multi.GetSel(1), 0);
        // An index outside the list gives LB_ERR, which is distinct from the 0 of an unselected
        // line.
        EXPECT_EQ(multi.GetSel(9), LB_ERR);
        multi.SetSel(0, false);
        EXPECT_EQ(multi.GetSelCount(), 1);
        // Index -1 stands for every line, here all four.
        multi.SetSel(-1);
        EXPECT_EQ(multi.GetSelCount(), 4);
        d.UserSetSelection(IDC_MULTI, {1, 3});
        EXPECT_EQ(multi.Selection(), (std::vector<bool>{false, true, false, true}));
        d.UserSelect(IDC_MULTI, 2);   // a plain click replaces an extended selection
        EXPECT_EQ(multi.Selection(), (std::vector<bool>{false, false, true, false}));
        // The selection marks must go with the items, or the count would speak of lines that no
        // longer exist.
        multi.ResetContent();
        EXPECT_EQ(multi.GetCount(), 0);
        EXPECT_EQ(multi.GetSelCount(), 0);
        d.UserEscape();
    });
    dlg.DoModal();
}

TEST(DialogControls, ComboTextSelectionAndReset) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        auto& path = d.Item<CComboBox>(IDC_PATH);
        EXPECT_EQ(path.SetCurSel(0), 0);
        EXPECT_EQ(path.GetWindowText(), "/home/ann/books.iif");
        path.SetWindowText("typed");
        EXPECT_EQ(path.GetWindowText(), "typed");
        // A start of -1 searches from the top. The comparison ignores case and needs only the
        // beginning, so "/home/B" finds entry 1.
        EXPECT_EQ(path.SelectString(-1, "/home/B"), 1);
        EXPECT_EQ(path.SelectString(1, "/home/b"), 2);   // searches after the start
        EXPECT_EQ(path.SelectString(-1, "nothing"), CB_ERR);
        EXPECT_EQ(path.GetCurSel(), 2);                   // a failed search changes nothing
        path.ResetContent();
        EXPECT_EQ(path.GetCount(), 0);
        EXPECT_EQ(path.GetCurSel(), CB_ERR);
        EXPECT_EQ(path.GetWindowText(), "");
        EXPECT_EQ(path.GetLBText(0), "");

        auto& kind = d.Item<CComboBox>(IDC_KIND);
        ASSERT_TRUE(kind.IsDropDownList());
        // Text set from code is ignored by a drop-down list; what it shows follows from its
        // selection alone.
        kind.SetWindowText("Diners");
        EXPECT_EQ(kind.GetWindowText(), "");
        kind.SetCurSel(1);
        EXPECT_EQ(kind.GetWindowText(), "mastercard");
        kind.SetCurSel(-1);
        EXPECT_EQ(kind.GetWindowText(), "");
        d.UserType(IDC_KIND, "Diners");   // no typing into a drop-down list
        EXPECT_EQ(kind.GetWindowText(), "");

        auto& bar = d.Item<CProgressCtrl>(IDC_BAR);
        // The range goes past what 16 bits can hold, so a position cut to that size would show up
        // in the checks.
        bar.SetRange32(0, 100000);
        bar.SetPos(70000);
        EXPECT_EQ(bar.GetPos(), 70000);
        bar.SetPos(200000);
        EXPECT_EQ(bar.GetPos(), 100000);   // kept inside the range
        d.UserEscape();
    });
    dlg.DoModal();
}

// ---- notifications ----------------------------------------------------------------

TEST(DialogNotifications, ChangesFromCodeReachOnlyTheObserver) {
    CScriptedRunner runner;
    FormDlg dlg;
    RecordingObserver observer;
    runner.Queue([&](CDialog& d) {
        // Attached once the form is open, so the fills and the exchange at opening are not in the
        // record.
        d.SetObserver(&observer);
        d.Item<CListBox>(IDC_LIST).SetCurSel(1);
        d.Item<CListBox>(IDC_MULTI).SetSel(2);
        d.Item<CComboBox>(IDC_PATH).SetCurSel(0);
        d.Item<CComboBox>(IDC_KIND).AddString("Diners");
        d.GetDlgItem(IDC_NAME)->SetWindowText("Code");
        d.Item<CButton>(IDC_AGREE).SetCheck(0);
        d.GetDlgItem(IDC_APPLY)->EnableWindow(false);
        d.Item<CProgressCtrl>(IDC_BAR).SetPos(5);
        // Writing the members back to the controls counts as a change from code as well, and must
        // stay silent towards the handlers.
        d.UpdateData(false);
        EXPECT_EQ(dlg.events, std::vector<std::string>{});
        // Checks that each id appears at least once; order and repeats are left open, because the
        // exchange above touches several controls again.
        for (int id : {IDC_LIST, IDC_MULTI, IDC_PATH, IDC_KIND, IDC_NAME, IDC_AGREE, IDC_APPLY, IDC_BAR})
            EXPECT_NE(std::find(observer.changed.begin(), observer.changed.end(), id), observer.changed.end()) << id;
        d.UserEscape();
    });
    dlg.DoModal();
    // The end is reported once, with the same result the modal run gives.
    EXPECT_EQ(observer.ended, std::vector<int>{IDCANCEL});
}

TEST(DialogNotifications, UserActionsRaiseNotificationsInWindowsOrder) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        d.UserClick(IDC_AGREE);             // focus moves first, then the box toggles, then Clicked
        // One double click gives two notifications, SelChange and then DblClk, after the focus has
        // moved to the list.
        d.UserDoubleClick(IDC_LIST, 2);
        d.UserType(IDC_PATH, "/x");
        d.UserPickComboItem(IDC_PATH, 0);
        d.UserFocus(IDC_NAME);
        d.UserFocus(IDC_NAME);              // already there: nothing
        d.UserFocus(IDC_LOCKED);            // disabled: nothing
        d.UserClick(IDC_LOCKED);
        // UserSetCheck clicks only when the state has to change. This call therefore leaves no
        // line in the log, and the next one leaves a full focus move and a Clicked.
        d.UserSetCheck(IDC_AGREE, 0);       // already 0: no click
        d.UserSetCheck(IDC_AGREE, 1);
        d.UserEscape();
    });
    dlg.DoModal();
    // The focus at the end of each line shows the order of steps. The first line reports that 100
    // lost the focus, yet already names 101, so the focus moves before either control is told.
    // Nothing is logged for the first focus at opening, nor for the four calls that have no
    // effect.
    const std::vector<std::string> expected = {
        "100:KillFocus=Ann focus 101",
        "101:SetFocus=1 focus 101",
        "101:Clicked=0 focus 101",
        "101:KillFocus=0 focus 104",
        "104:SetFocus=-1 focus 104",
        "104:SelChange=2 focus 104",
        "104:DblClk=2 focus 104",
        "104:KillFocus=2 focus 102",
        "102:SetFocus focus 102",
        "102:EditChange=/x focus 102",
        "102:SelChange=/home/ann/books.iif focus 102",
        "102:KillFocus=/home/ann/books.iif focus 100",
        "100:SetFocus=Ann focus 100",
        "100:KillFocus=Ann focus 101",
        "101:SetFocus=0 focus 101",
        "101:Clicked=1 focus 101",
    };
    EXPECT_EQ(dlg.events, expected);
}

TEST(DialogNotifications, DisabledControlsAndEndedDialogsIgnoreTheUser) {
    CScriptedRunner runner;
    FormDlg dlg;
    runner.Queue([](CDialog& d) {
        // Disabled after opening, so the user actions must look at the current state and not at
        // the template's style.
        d.GetDlgItem(IDC_AGREE)->EnableWindow(false);
        d.GetDlgItem(IDC_LIST)->EnableWindow(false);
        d.UserClick(IDC_AGREE);
        d.UserSelect(IDC_LIST, 0);
        EXPECT_EQ(d.Item<CButton>(IDC_AGREE).GetCheck(), 1);
        EXPECT_EQ(d.Item<CListBox>(IDC_LIST).GetCurSel(), LB_ERR);
        d.UserSelect(IDC_MULTI, 7);   // no such line
        // The dialog has ended but the script is still running; the three actions after this must
        // find it closed.
        d.UserEscape();
        d.UserType(IDC_NAME, "late");
        d.UserClick(IDOK);
        d.UserEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.events, std::vector<std::string>{});
    EXPECT_EQ(dlg.Name, "Ann");
    // The late click on OK and the late Enter must not replace the first result.
    EXPECT_EQ(dlg.Result(), IDCANCEL);
}

// Two groups of radio buttons, parted by a check box: a run of radio
// buttons in the template is one group.
TEST(DialogNotifications, ARadioButtonClickChecksItAndClearsOnlyItsOwnGroup) {
    // Numbered in a row because the loops below work out each button's height from its id: kA3 is
    // at 5 + 10 * 2 = 25.
    enum : int { kA1 = 201, kA2 = 202, kA3 = 203, kBox = 204, kB1 = 205, kB2 = 206 };
    DialogTemplate t;
    t.resourceId = 301;
    t.cx = 120;
    t.cy = 80;
    for (int id : {kA1, kA2, kA3})
        t.controls.push_back({id, K::RadioButton, "a", 5, 5 + 10 * (id - kA1), 50, 10, BS_AUTORADIOBUTTON | WS_TABSTOP, 0});
    // Added between the two runs of radio buttons. Its place in the template is what ends the
    // first group.
    t.controls.push_back({kBox, K::CheckBox, "box", 5, 40, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0});
    for (int id : {kB1, kB2})
        t.controls.push_back({id, K::RadioButton, "b", 60, 5 + 10 * (id - kB1), 50, 10, BS_AUTORADIOBUTTON | WS_TABSTOP, 0});
    // One action and the checks expected after it. The steps share one dialog, so each row builds
    // on the row before and they cannot be reordered freely.
    struct Step {
        const char* what;
        std::function<void(CDialog&)> act;
        std::vector<int> checked;   // of kA1, kA2, kA3, kBox, kB1, kB2
    };
    const std::vector<Step> steps = {
        {"nothing checked at first", [](CDialog&) {}, {0, 0, 0, 0, 0, 0}},
        {"a click checks", [](CDialog& d) { d.UserClick(kA2); }, {0, 1, 0, 0, 0, 0}},
        {"the other group stays", [](CDialog& d) { d.UserClick(kB1); }, {0, 1, 0, 0, 1, 0}},
        {"a click moves the check in the group", [](CDialog& d) { d.UserClick(kA3); }, {0, 0, 1, 0, 1, 0}},
        {"a second click keeps it", [](CDialog& d) { d.UserClick(kA3); }, {0, 0, 1, 0, 1, 0}},
        {"the check box is no member", [](CDialog& d) { d.UserClick(kBox); }, {0, 0, 1, 1, 1, 0}},
        {"set by a click", [](CDialog& d) { d.UserSetCheck(kA1, 1); }, {1, 0, 0, 1, 1, 0}},
        {"no click clears one", [](CDialog& d) { d.UserSetCheck(kA1, 0); }, {1, 0, 0, 1, 1, 0}},
        {"from code, only that one", [](CDialog& d) { d.Item<CButton>(kB2).SetCheck(1); }, {1, 0, 0, 1, 1, 1}},
    };
    std::vector<int> clicks;
    CScriptedRunner runner;
    CDialog dlg(t);
    // kBox gets no handler, so its click is missing from the expected list of clicks.
    for (int id : {kA1, kA2, kA3, kB1, kB2}) dlg.OnNotify(id, NotifyCode::Clicked, [&clicks, id] { clicks.push_back(id); });
    runner.Queue([&](CDialog& d) {
        for (const Step& step : steps) {
            step.act(d);
            std::vector<int> checked;
            for (int id : {kA1, kA2, kA3, kBox, kB1, kB2}) checked.push_back(d.Item<CButton>(id).GetCheck());
            EXPECT_EQ(checked, step.checked) << step.what;
        }
        EXPECT_TRUE(IsFocusableKind(K::RadioButton));
        // The last click was on kA1. The two steps after it, a clear that does nothing and a check
        // set from code, do not move the focus.
        EXPECT_EQ(d.FocusId(), int{kA1});
        d.UserEscape();
    });
    dlg.DoModal();
    // kA3 is there twice, because clicking a checked button notifies again though its state stays.
    // The check of kB2 from code is not there.
    EXPECT_EQ(clicks, (std::vector<int>{kA2, kB1, kA3, kA3, kA1}));
}

// ---- keys and buttons ---------------------------------------------------------------

TEST(DialogKeys, EnterClicksTheDefaultButtonAndEscapeCancels) {
    // Each case types or clicks in a new form; name_after tells whether the typed name reached the
    // member, which only OK brings about.
    struct Case {
        const char* name;
        std::function<void(CDialog&)> act;
        int result;
        CString name_after;
    } cases[] = {
        {"enter", [](CDialog& d) { d.UserType(IDC_NAME, "Enter"); d.UserEnter(); }, IDOK, "Enter"},
        {"escape keeps members", [](CDialog& d) { d.UserType(IDC_NAME, "Esc"); d.UserEscape(); }, IDCANCEL, "Ann"},
        {"cancel button", [](CDialog& d) { d.UserType(IDC_NAME, "C"); d.UserClick(IDCANCEL); }, IDCANCEL, "Ann"},
        {"menu exit", [](CDialog& d) { d.UserMenu(2); }, IDCANCEL, "Ann"},
        {"close box from the system menu", [](CDialog& d) { d.UserSysMenu(0xF060); }, IDCANCEL, "Ann"},
        {"disabled default button",
         [](CDialog& d) {
             // With its default button disabled, Enter must do nothing at all; it must not fall
             // through to closing the form.
             d.GetDlgItem(IDOK)->EnableWindow(false);
             d.UserEnter();
             EXPECT_FALSE(d.HasEnded());
             d.UserEscape();
         },
         IDCANCEL, "Ann"},
        {"focused push button takes Enter",
         [](CDialog& d) {
             // Enter goes to the push button with the focus. If the default button still took it,
             // the result would be IDOK.
             d.UserFocus(IDCANCEL);
             d.UserEnter();
         },
         IDCANCEL, "Ann"},
    };
    for (const Case& c : cases) {
        CScriptedRunner runner;
        FormDlg dlg;
        runner.Queue(c.act);
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(dlg.Name, c.name_after) << c.name;
        EXPECT_TRUE(runner.problems.empty()) << c.name;
    }
}

TEST(DialogKeys, MappedHandlersReplaceTheBuiltInCommands) {
    CScriptedRunner runner;
    FormDlg dlg;
    int oks = 0, cancels = 0;
    // One command is mapped as a notification and the other as a command; either way the built-in
    // closing no longer happens.
    dlg.OnNotify(IDOK, NotifyCode::Clicked, [&] { ++oks; });
    dlg.OnCommand(IDCANCEL, [&] { ++cancels; });
    dlg.OnNotify(IDC_APPLY, NotifyCode::Clicked, [&] {
        dlg.EndDialog(42);
        dlg.EndDialog(IDOK);   // the first result stands
    });
    runner.Queue([](CDialog& d) {
        // Enter and the click on OK both reach the mapped handler, which makes the count of 2
        // below.
        d.UserEnter();
        d.UserClick(IDOK);
        d.UserEscape();
        // Still open after all three, since neither handler calls EndDialog.
        EXPECT_FALSE(d.HasEnded());
        d.UserClick(IDC_APPLY);
    });
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dlg.Name, "Ann");   // OnOK never ran
}

TEST(DialogKeys, AFileErrorInAHandlerIsReportedAndTheDialogGoesOn) {
    CScriptedRunner runner;
    // Catches the box that the framework shows for the error, so the test can read its text.
    CMessageBoxRecorder boxes;
    FormDlg dlg;
    int after = 0;
    // Stands for a failing read inside a command. The exception must stop at the framework and not
    // leave DoModal.
    dlg.OnNotify(IDC_APPLY, NotifyCode::Clicked, [] {
        throw CFileException(FileOperation::Read, "/data/lists.iif", "Input/output error", EIO);
    });
    dlg.OnCommand(ID_HELP_FINDER, [&] { ++after; });
    runner.Queue([&](CDialog& d) {
        d.UserClick(IDC_APPLY);
        EXPECT_FALSE(d.HasEnded());
        d.UserMenu(ID_HELP_FINDER);   // the dialog still answers
        d.UserEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(after, 1);
    // Asserted before the text is looked at, as the next lines use the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("/data/lists.iif"), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("Input/output error"), std::string::npos);
}

// ---- modal runs -----------------------------------------------------------------------

TEST(DialogModal, NestedDialogsRunInsideAHandler) {
    CScriptedRunner runner;
    FormDlg outer;
    int innerResult = 0;
    CString innerName;
    // The inner form opens while the outer one is still handling its click, so the first script
    // waits in UserClick until the second has finished.
    outer.OnNotify(IDC_APPLY, NotifyCode::Clicked, [&] {
        FormDlg inner(&outer, 301);
        inner.Name = "Inner";
        innerResult = inner.DoModal();
        innerName = inner.Name;
        EXPECT_EQ(inner.GetParent(), &outer);
    });
    // Scripts are used in the order in which dialogs open, so this one serves the outer form and
    // the next the inner one.
    runner.Queue([](CDialog& d) {
        d.UserClick(IDC_APPLY);
        EXPECT_FALSE(d.HasEnded());
        // Typed after the inner form has closed, which shows that the outer controls were not
        // disturbed by it.
        d.UserType(IDC_NAME, "Outer");
        d.UserEnter();
    });
    runner.Queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_NAME)->GetWindowText(), "Inner");
        d.UserType(IDC_NAME, "Changed");
        d.UserEnter();
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{300, 301}));
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(innerName, "Changed");
    EXPECT_EQ(outer.Name, "Outer");
    EXPECT_TRUE(runner.problems.empty());
}

TEST(DialogModal, ScriptedRunnerRecordsDialogsItCouldNotAnswer) {
    CScriptedRunner runner;
    {
        FormDlg unscripted;
        // Nothing is queued and no default is set, so the runner cancels the dialog and notes it
        // instead of waiting.
        EXPECT_EQ(unscripted.DoModal(), IDCANCEL);
    }
    // This script returns without closing its dialog. The runner cancels it, and the typed name
    // does not reach the member.
    runner.Queue([](CDialog& d) { d.UserType(IDC_NAME, "left open"); });
    FormDlg leftOpen(nullptr, 302);
    EXPECT_EQ(leftOpen.DoModal(), IDCANCEL);
    EXPECT_EQ(leftOpen.Name, "Ann");
    ASSERT_EQ(runner.problems.size(), 2u);
    // The notes carry the resource ids, which is how a failing test tells which dialog went
    // unanswered.
    EXPECT_NE(runner.problems[0].find("300"), std::string::npos);
    EXPECT_NE(runner.problems[1].find("302"), std::string::npos);

    // After the queue, the default answers every dialog.
    int defaults = 0;
    runner.SetDefault([&](CDialog& d) { ++defaults; d.UserEnter(); });
    FormDlg a, b;
    EXPECT_EQ(a.DoModal(), IDOK);
    EXPECT_EQ(b.DoModal(), IDOK);
    EXPECT_EQ(defaults, 2);
    // Every dialog is recorded, answered or not.
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{300, 302, 300, 300}));
}

TEST(DialogModal, RunnersInstallThemselvesAndNoRunnerCancels) {
    // Kept so that the last line can put it back for whatever test runs next in this process.
    IModalRunner* before = GetModalRunner();
    {
        // A runner installs itself when built and restores the one before it when destroyed, so
        // runners must be nested like scopes.
        CScriptedRunner outer;
        EXPECT_EQ(GetModalRunner(), &outer);
        {
            CScriptedRunner inner;
            EXPECT_EQ(GetModalRunner(), &inner);
        }
        EXPECT_EQ(GetModalRunner(), &outer);
    }
    EXPECT_EQ(GetModalRunner(), before);

    // With no runner at all DoModal must return as cancelled and leave the members as they were.
    SetModalRunner(nullptr);
    FormDlg dlg;
    dlg.Name = "kept";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.Name, "kept");
    SetModalRunner(before);
}

TEST(DialogModal, OwnerlessDialogsBelongToTheMainWindowAndCanRunAgain) {
    CScriptedRunner runner;
    FormDlg main(nullptr, 310);
    // The main form is only registered, never run; a dialog built without a parent takes it as
    // parent during its run.
    SetMainWindow(&main);
    FormDlg child;
    runner.Queue([&](CDialog& d) {
        EXPECT_EQ(d.GetParent(), &main);
        d.UserType(IDC_NAME, "first");
        d.UserEnter();
    });
    runner.Queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_NAME)->GetWindowText(), "first");   // fresh controls, member values
        EXPECT_FALSE(d.HasEnded());
        d.UserEscape();
    });
    EXPECT_EQ(child.DoModal(), IDOK);
    // The second run of the same object has to clear the earlier end and result, or its script
    // would find it already closed.
    EXPECT_EQ(child.DoModal(), IDCANCEL);
    // The main window is the parent only while the dialog runs; the dialog itself still has none.
    EXPECT_EQ(child.GetParent(), nullptr);
    // Must come before the local main form is destroyed, or the registered pointer would outlive
    // it.
    SetMainWindow(nullptr);
}

// ---- help -------------------------------------------------------------------------------

// The program's main window keeps the low 16 bits of a context.
class MainWindowDlg : public FormDlg {
public:
    MainWindowDlg() : FormDlg(nullptr, 102) {}
    // Masks contexts only, which takes off the offset the framework adds to a dialog's resource
    // id. The data of other commands passes through unchanged.
    void WinHelp(unsigned long data, unsigned command) override {
        CDialog::WinHelp(command == HELP_CONTEXT ? (data & 0xFFFF) : data, command);
    }
};

TEST(DialogHelp, RequestsOfOtherDialogsGoThroughTheMainWindow) {
    CScriptedRunner runner;
    CHelpRecorder help;
    MainWindowDlg main;
    SetMainWindow(&main);
    FormDlg child(nullptr, 130);
    // Asks for help in three ways: the help key, the Help button and the menu entry for the help
    // finder. The first two must give the same context.
    runner.Queue([](CDialog& d) {
        d.UserHelp();
        d.UserClick(static_cast<int>(ID_HELP));
        d.UserMenu(ID_HELP_FINDER);
        d.UserEscape();
    });
    child.DoModal();
    SetMainWindow(nullptr);
    ASSERT_EQ(help.requests.size(), 3u);
    // The context is that of the child, 130, although the request went through the main window,
    // whose own id is 102.
    EXPECT_EQ(help.requests[0].data, 130u);
    EXPECT_EQ(help.requests[0].command, HELP_CONTEXT);
    EXPECT_EQ(help.requests[1].data, 130u);
    EXPECT_EQ(help.requests[2].command, HELP_FINDER);
    EXPECT_EQ(help.requests[2].data, 0u);
}

TEST(DialogHelp, WithoutAMainWindowTheFrameworkOffsetReachesThePlatform) {
    CScriptedRunner runner;
    CHelpRecorder help;
    FormDlg dlg(nullptr, 129);
    bool mapped = false;
    runner.Queue([&](CDialog& d) {
        d.UserHelp();
        // Mapped while the dialog is running, so the requests before and after it show both
        // behaviours.
        d.OnCommand(ID_HELP, [&] { mapped = true; });
        d.UserHelp();   // a mapped handler takes the request instead
        d.UserEscape();
    });
    dlg.DoModal();
    // Only the first request reached the platform; the second ended in the mapped handler.
    ASSERT_EQ(help.requests.size(), 1u);
    // No main window is there to mask the value, so the offset is still on it.
    EXPECT_EQ(help.requests[0].data, HID_BASE_RESOURCE + 129u);
    EXPECT_TRUE(mapped);
}

TEST(DialogMenus, SystemMenuItemsReachOnSysCommand) {
    class SysDlg : public FormDlg {
    public:
        // Notes the command and hands it on. Without the call to the base class, the close command
        // would be logged but the dialog would stay open.
        void OnSysCommand(unsigned command) override {
            commands.push_back(command);
            FormDlg::OnSysCommand(command);
        }
        std::vector<unsigned> commands;
    };
    CScriptedRunner runner;
    SysDlg dlg;
    // Added before the dialog runs; the item has to be there both for the checks below and for the
    // run.
    dlg.AppendSystemMenuItem(16, "&About...");
    ASSERT_EQ(dlg.SystemMenuItems().size(), 1u);
    EXPECT_EQ(dlg.SystemMenuItems()[0].command, 16u);
    EXPECT_EQ(dlg.SystemMenuItems()[0].text, "&About...");
    runner.Queue([](CDialog& d) {
        // The base class has no action for the added command, so the dialog stays open. The close
        // command after it ends the run as a cancel.
        d.UserSysMenu(16);
        EXPECT_FALSE(d.HasEnded());
        d.UserSysMenu(0xF060);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.commands, (std::vector<unsigned>{16, 0xF060}));
}

}  // namespace
