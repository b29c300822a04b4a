// The Qt runner against a dialog that holds every kind of control: code
// changes reach the widgets silently, widget actions reach the handlers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <iterator>
#include <random>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_list_model.h"
#include "dialogs/qt/qt_services.h"
#include "qt/qt_test_support.h"

namespace {

// Ids the tests use to reach a control. The labels, the group box and the icon have -1 instead and
// are reached by their position in the template.
enum : int {
    kName = 101, kShown = 102, kSorted = 103, kExtended = 104, kCombo = 105, kPickList = 106, kCheck = 107,
    kFill = 108, kProgress = 109, kBrowse = 110, kNested = 111,
};
// Used by the browse button and the icon control. Only the test that looks at icons registers a
// picture for it.
constexpr unsigned kIcon = 901;
constexpr unsigned kSysAbout = 16;

// Builds the one template most tests share. The order of the controls matters: the name edit is
// the first tab stop and gets the opening focus, and some tests address controls by index. A new
// control belongs at the end, or those indexes shift.
DialogTemplate MirrorTemplate() {
    DialogTemplate t;
    t.resourceId = 900;
    t.caption = "Mirror \xE9";   // 1252 bytes in a caption
    t.cx = 300;
    t.cy = 200;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
    // Appends in call order, counted from 0: the "&Name:" label is 0, the group box 14, the icon
    // 15 and the "Best Guess:" label 16.
    auto add = [&](int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, unsigned style,
                   unsigned icon = 0) { t.controls.push_back({id, kind, text, x, y, cx, cy, style, icon}); };
    add(-1, ControlKind::Static, "&Name:", 5, 7, 30, 8, 0);
    add(kName, ControlKind::Edit, "", 40, 5, 100, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    add(kShown, ControlKind::Edit, "", 150, 5, 100, 12, WS_TABSTOP | ES_READONLY | ES_CENTER);
    // LBS_SORT makes row numbers follow the sorted order, not the order of the AddString calls.
    // The extended list below has no such style and keeps the order of adding.
    add(kSorted, ControlKind::ListBox, "", 5, 22, 90, 60, WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_SORT | LBS_NOTIFY);
    add(kExtended, ControlKind::ListBox, "", 100, 22, 90, 60, WS_TABSTOP | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY);
    add(kCombo, ControlKind::ComboBox, "", 5, 90, 120, 60, WS_TABSTOP | CBS_DROPDOWN);
    // Sorted as well, unlike the editable combo above, so an index passed to SetCurSel counts
    // sorted rows.
    add(kPickList, ControlKind::ComboBox, "", 130, 90, 80, 70, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT);
    add(kCheck, ControlKind::CheckBox, "Always Associate Best Payee Guess With This Payee", 5, 108, 114, 21,
        WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE);
    add(IDOK, ControlKind::PushButton, "OK", 5, 180, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON);
    add(IDCANCEL, ControlKind::PushButton, "Cancel", 60, 180, 50, 14, WS_TABSTOP);
    add(kFill, ControlKind::PushButton, "&Fill && Go", 115, 180, 50, 14, WS_TABSTOP);
    add(kNested, ControlKind::PushButton, "&More...", 170, 180, 50, 14, WS_TABSTOP);
    add(kBrowse, ControlKind::PushButton, "", 215, 90, 13, 14, WS_TABSTOP | BS_ICON, kIcon);
    add(kProgress, ControlKind::ProgressBar, "", 5, 140, 200, 9, WS_BORDER);
    add(-1, ControlKind::GroupBox, "Group", 97, 15, 100, 72, 0);   // frames the extended list
    add(-1, ControlKind::Icon, "", 260, 150, 20, 20, 0, kIcon);
    add(-1, ControlKind::Static, "Best Guess:", 5, 160, 39, 8, SS_LEFTNOWORDWRAP);
    // Exit carries IDCANCEL, so choosing it ends the dialog as the Cancel button does. The empty
    // MenuItem in the Help menu becomes a separator, which still counts as an action there.
    t.menu = {MenuItem{"&File", 0, {MenuItem{"E&xit", IDCANCEL, {}}}},
              MenuItem{"&Help", 0, {MenuItem{"&Help Topics", ID_HELP_FINDER, {}}, MenuItem{}, MenuItem{"&About", 1046, {}}}}};
    return t;
}

// One notification as a handler received it. The equality operator lets the tests compare single
// events and whole vectors.
struct Event {
    int id;
    NotifyCode code;
    bool operator==(const Event& o) const { return id == o.id && code == o.code; }
};

// A dialog that writes down what reaches it: control notifications, system commands and the About
// menu command. A test can hook in its own reaction through onEvent; without one the dialog only
// records.
class MirrorDlg : public CDialog {
public:
    // Registers a handler for each of ten controls and seven codes. OK and Cancel are left out so
    // that the base class's handling of them still ends the dialog. The lambda copies id and code,
    // since the loop variables are gone by the time a notification arrives.
    explicit MirrorDlg(CDialog* parent = nullptr) : CDialog(MirrorTemplate(), parent) {
        for (int id : {kName, kShown, kSorted, kExtended, kCombo, kPickList, kCheck, kFill, kNested, kBrowse})
            for (NotifyCode code : {NotifyCode::Clicked, NotifyCode::SelChange, NotifyCode::DblClk, NotifyCode::EditChange,
                                    NotifyCode::KillFocus, NotifyCode::SetFocus, NotifyCode::DropDown})
                OnNotify(id, code, [this, id, code] { Heard(id, code); });
        OnCommand(1046, [this] { menuCommands.push_back(1046); });
    }
    // The item with id 0 and no text becomes the separator before the About item; the system menu
    // test expects both after Close.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        AppendSystemMenuItem(0, "");
        AppendSystemMenuItem(kSysAbout, "&About Mirror...");
        return true;
    }
    // Records the command before the base class acts on it, so a Close that ends the dialog is
    // still in the list afterwards.
    void OnSysCommand(unsigned command) override {
        sysCommands.push_back(command);
        CDialog::OnSysCommand(command);
    }
    // The event is stored before the hook runs, so it keeps its place even if the hook changes
    // controls or runs another dialog.
    void Heard(int id, NotifyCode code) {
        events.push_back({id, code});
        if (onEvent) onEvent(id, code);
    }
    // Filters the record by code and keeps its order, so back() of the result is the latest such
    // event.
    std::vector<Event> Heard(NotifyCode code) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.code == code) out.push_back(e);
        return out;
    }

    // In order of arrival, and including the focus events of the opening. Tests clear it before
    // the part they measure.
    std::vector<Event> events;
    std::vector<unsigned> sysCommands, menuCommands;
    // May be empty, which Heard checks. Tests set it before DoModal.
    std::function<void(int, NotifyCode)> onEvent;
};

// Qt needs its application object before a widget is made, so SetUp asks for it first. Each test
// gets a runner of its own, with its own queue of scripts and list of problems.
class QtMirror : public ::testing::Test {
protected:
    void SetUp() override { qttest::Application(); }
    qttest::ScriptedQtRunner runner;
};

using qttest::SelectedRows;

QStringList Texts(const QListView& list) { return qttest::ListTexts(list); }

// Drives the controls from code while the dialog is open and compares the widgets. The queued
// script runs inside DoModal, which returns once the script clicks Cancel, so capturing locals by
// reference is fine here.
TEST_F(QtMirror, ChangesFromCodeReachTheWidgetsWithoutNotifications) {
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        dlg.events.clear();   // focus notifications of the opening
        auto& sorted = dlg.Item<CListBox>(kSorted);
        // Sorting ignores case and then puts the capital first: Apple, apple, banana, pear. Index
        // 2 below is therefore "banana", although "apple" was added last.
        for (const char* s : {"pear", "Apple", "banana", "apple"}) sorted.AddString(s);
        sorted.SetCurSel(2);
        auto& ext = dlg.Item<CListBox>(kExtended);
        for (const char* s : {"one", "two", "three", "four", "five"}) ext.AddString(s);
        ext.SetSel(0);
        // The second call adds to the selection of this extended list, so rows 0 and 3 are both
        // expected.
        ext.SetSel(3);
        auto& combo = dlg.Item<CComboBox>(kCombo);
        combo.AddString("/tmp/a.iif");
        combo.AddString("/tmp/b.iif");
        // Sets the edit part only; the two list entries stay, and the text need not match either
        // of them.
        combo.SetWindowText("typed by code");
        auto& pick = dlg.Item<CComboBox>(kPickList);
        pick.AddString("Visa");
        pick.AddString("Amex");
        pick.SetCurSel(1);
        dlg.Item<CEdit>(kShown).SetWindowText("shown");
        dlg.Item<CButton>(kCheck).SetCheck(1);
        dlg.Item<CButton>(kFill).EnableWindow(false);
        auto& progress = dlg.Item<CProgressCtrl>(kProgress);
        progress.SetRange32(0, 40);
        progress.SetPos(10);

        auto* sortedList = d.As<QListView>(kSorted);
        // A failed ASSERT returns from this lambda only. The dialog is then still open, and the
        // runner cancels it and adds an entry to problems.
        ASSERT_NE(sortedList, nullptr);
        EXPECT_EQ(Texts(*sortedList), (QStringList{"Apple", "apple", "banana", "pear"}));
        EXPECT_EQ(SelectedRows(*sortedList), std::vector<int>{2});
        EXPECT_EQ(SelectedRows(*d.As<QListView>(kExtended)), (std::vector<int>{0, 3}));
        auto* comboBox = d.As<QComboBox>(kCombo);
        EXPECT_EQ(comboBox->count(), 2);
        EXPECT_EQ(comboBox->lineEdit()->text(), "typed by code");
        EXPECT_EQ(d.As<QComboBox>(kPickList)->currentText(), "Visa");   // sorted: Amex, Visa
        EXPECT_EQ(d.As<QLineEdit>(kShown)->text(), "shown");
        EXPECT_TRUE(d.As<QCheckBox>(kCheck)->isChecked());
        EXPECT_FALSE(d.Widget(kFill)->isEnabled());
        EXPECT_EQ(d.As<QProgressBar>(kProgress)->maximum(), 40);
        EXPECT_EQ(d.As<QProgressBar>(kProgress)->value(), 10);

        // Removing everything and refilling, as the dialogs do.
        sorted.ResetContent();
        // Reads the list's model through the pointer taken earlier, so the same widget must show
        // the emptied and the refilled list.
        EXPECT_EQ(sortedList->model()->rowCount(), 0);
        sorted.AddString("kiwi");
        EXPECT_EQ(Texts(*sortedList), QStringList{"kiwi"});
        combo.ResetContent();
        EXPECT_EQ(comboBox->count(), 0);
        // Resetting an editable combo also clears its edit text, here "typed by code".
        EXPECT_EQ(comboBox->lineEdit()->text(), "");

        // Covers all the changes since the clear above. The message calls front() only when the
        // expectation fails, that is, when there is an event to name.
        EXPECT_TRUE(dlg.events.empty()) << "first: " << dlg.events.front().id;
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(runner.problems.empty());
}

// Lists filled in one step, from random lists that share a start, an end,
// both or nothing with the one shown: the widgets show exactly the
// controls' items, and a click afterwards picks the item shown there.
TEST_F(QtMirror, RefillsInOneStepReachTheWidgetsWhole) {
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        // A fixed seed repeats the same lists on each run, so a round number in a failure message
        // is enough to find the case again.
        std::mt19937 rng(99);
        // Birch and birch differ only in case, which tests the order of near-equal items. Drawing
        // with repetition also gives exact duplicates.
        const char* const pool[] = {"ash", "Birch", "birch", "cedar", "Elm", "fir", "oak", "Pine", "yew"};
        auto& sorted = dlg.Item<CListBox>(kSorted);
        auto& combo = dlg.Item<CComboBox>(kCombo);
        auto& pick = dlg.Item<CComboBox>(kPickList);
        auto* list = d.As<QListView>(kSorted);
        auto* comboBox = d.As<QComboBox>(kCombo);
        auto* pickBox = d.As<QComboBox>(kPickList);
        ASSERT_NE(list, nullptr);
        // Turns a control's items into what the widgets should show. Reading the items back from
        // the control lets one helper serve sorted and unsorted controls.
        auto shown = [](const std::vector<CString>& items) {
            QStringList texts;
            for (const CString& item : items) texts << QString::fromUtf8(item.c_str());
            return texts;
        };
        auto comboTexts = [](const QComboBox& box) {
            QStringList texts;
            for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
            return texts;
        };
        for (int round = 0; round < 60; ++round) {
            CStringArray items;
            // Draws 0 to 7 items, so empty lists and changes to and from them occur too.
            for (size_t n = rng() % 8; n > 0; --n) items.Add(pool[rng() % std::size(pool)]);
            // The same items go to all three controls: the list box and the pick list sort them,
            // the editable combo keeps the order drawn.
            sorted.SetItems(items);
            combo.SetItems(items);
            pick.SetItems(items);
            EXPECT_EQ(Texts(*list), shown(sorted.Items())) << round;
            // A refill leaves no row selected.
            EXPECT_TRUE(SelectedRows(*list).empty()) << round;
            EXPECT_EQ(comboTexts(*comboBox), shown(combo.Items())) << round;
            EXPECT_EQ(comboTexts(*pickBox), shown(pick.Items())) << round;
            // An empty list has no row to click, and a remainder by zero would be undefined.
            if (sorted.GetCount() > 0) {
                const int row = static_cast<int>(rng() % static_cast<unsigned>(sorted.GetCount()));
                d.SelectRow(kSorted, row);
                // Rows are matched by number: if the widget had kept a stale row after the refill,
                // the click or the text compared next would differ.
                ASSERT_EQ(sorted.GetCurSel(), row) << round;
                EXPECT_EQ(QString::fromUtf8(sorted.GetText(row).c_str()), qttest::ListText(*list, row)) << round;
            }
            // The same from a shared array, in order or not; an item added
            // then (the list's own copy from there on) comes as one row.
            const std::vector<CString> oneByOne = sorted.Items();
            const bool inOrder = rng() % 2;
            // Both ways must end in the order of oneByOne, which the control produced itself. With
            // inOrder true it gets those sorted rows, marked as sorted; with false it gets the
            // items as drawn and has to sort them.
            sorted.SetItems(CListItems{std::make_shared<const CItemArray>(
                                           inOrder ? oneByOne : std::vector<CString>(items.begin(), items.end())),
                                       inOrder});
            EXPECT_EQ(Texts(*list), shown(oneByOne)) << round;
            sorted.AddString(pool[rng() % std::size(pool)]);
            EXPECT_EQ(Texts(*list), shown(sorted.Items())) << round;
            EXPECT_EQ(sorted.GetCount(), static_cast<int>(oneByOne.size()) + 1) << round;
        }
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(runner.problems.empty());
}

// The widest row of an array is worked out once per array and font: another
// array, or another font, is measured anew.
TEST(QtListModel, WidestRowIsKnownPerArrayAndFont) {
    qttest::Application();
    std::vector<CString> names;
    for (int i = 0; i < 600; ++i) names.push_back("name " + std::to_string(i));
    std::vector<CString> longer = names;
    // Added last, at index 600, after the same 600 names as in the shorter array. Only a
    // measurement that reaches the last row can tell the two apart.
    longer.push_back("a much longer name than any other in the list");
    const auto shortArray = std::make_shared<const CItemArray>(names);
    const auto longArray = std::make_shared<const CItemArray>(longer);
    std::vector<CString> rowsA, rowsB;
    // Show fills the vector given to the model, as the size check on rowsA confirms. The vectors
    // are declared before the models and so are destroyed after them.
    ListBoxModel a(rowsA, nullptr), b(rowsB, nullptr);
    QFont font;
    font.setPointSize(9);
    QFont big = font;
    big.setPointSize(30);
    const QFontMetrics metrics(font), bigMetrics(big);
    a.Show(*shortArray);
    b.Show(*longArray);
    EXPECT_EQ(rowsA.size(), names.size());
    const int shortWidest = a.WidestEstimated(font, metrics);
    // Despite its name the estimate must equal a full measurement of all 600 rows. The repeated
    // call below must give the same width again.
    EXPECT_EQ(shortWidest, a.WidestOf(metrics, 0, names.size()));
    EXPECT_EQ(a.WidestEstimated(font, metrics), shortWidest);
    EXPECT_EQ(b.WidestEstimated(font, metrics), metrics.horizontalAdvance(QString::fromUtf8(longer.back().c_str())));
    EXPECT_GT(a.WidestEstimated(big, bigMetrics), shortWidest);
    // The first model now shows the second one's array. It must report that array's width with the
    // same font, not the one it worked out for the short array.
    a.Show(*longArray);
    EXPECT_EQ(a.WidestEstimated(font, metrics), b.WidestEstimated(font, metrics));
}

// The opposite direction: the driver acts on the widgets, and the test checks both the control's
// state and the notification that reached the dialog.
TEST_F(QtMirror, WidgetActionsReachTheHandlers) {
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        auto& sorted = dlg.Item<CListBox>(kSorted);
        for (const char* s : {"pear", "apple", "banana"}) sorted.AddString(s);
        auto& ext = dlg.Item<CListBox>(kExtended);
        for (const char* s : {"one", "two", "three", "four", "five"}) ext.AddString(s);
        auto& pick = dlg.Item<CComboBox>(kPickList);
        pick.AddString("Visa");
        pick.AddString("Amex");
        dlg.events.clear();

        d.SelectRow(kSorted, 1);
        EXPECT_EQ(sorted.GetCurSel(), 1);
        // Exactly one event is expected, so a selection reported twice would fail here.
        EXPECT_EQ(dlg.Heard(NotifyCode::SelChange), (std::vector<Event>{{kSorted, NotifyCode::SelChange}}));

        d.SelectRow(kExtended, 0);
        // With Ctrl held the click adds row 2 and keeps row 0, hence a count of 2.
        d.SelectRow(kExtended, 2, Qt::ControlModifier);
        EXPECT_EQ(ext.GetSelCount(), 2);
        EXPECT_EQ(ext.GetSel(0), 1);
        EXPECT_EQ(ext.GetSel(2), 1);
        EXPECT_EQ(ext.GetCurSel(), 2);   // the caret is where the user clicked last

        d.DoubleClickRow(kSorted, 2);
        EXPECT_EQ(sorted.GetCurSel(), 2);
        EXPECT_FALSE(dlg.Heard(NotifyCode::DblClk).empty());
        // Looks at the last double-click event only; the selection change that comes with it is
        // not counted.
        EXPECT_EQ(dlg.Heard(NotifyCode::DblClk).back(), (Event{kSorted, NotifyCode::DblClk}));

        d.Click(kCheck);
        EXPECT_EQ(dlg.Item<CButton>(kCheck).GetCheck(), 1);
        EXPECT_EQ(dlg.events.back(), (Event{kCheck, NotifyCode::Clicked}));
        // An automatic check box toggles by itself: the first click gives 1, this one gives 0
        // again.
        d.Click(kCheck);
        EXPECT_EQ(dlg.Item<CButton>(kCheck).GetCheck(), 0);

        d.TypeText(kName, "ab");
        EXPECT_EQ(dlg.Item<CEdit>(kName).GetWindowText(), "ab");
        EXPECT_EQ(dlg.events.back(), (Event{kName, NotifyCode::EditChange}));

        d.PickComboItem(kPickList, 0);
        // Row 0 is "Amex", although "Visa" was added first, because this combo sorts.
        EXPECT_EQ(pick.GetCurSel(), 0);
        EXPECT_EQ(pick.GetWindowText(), "Amex");
        EXPECT_EQ(dlg.Heard(NotifyCode::SelChange).back(), (Event{kPickList, NotifyCode::SelChange}));

        d.Click(kFill);
        EXPECT_EQ(dlg.events.back(), (Event{kFill, NotifyCode::Clicked}));
        // A disabled button takes no click.
        dlg.Item<CButton>(kFill).EnableWindow(false);
        // Counted after the button is disabled, so that only events of the click itself could make
        // a difference.
        const size_t before = dlg.events.size();
        d.Click(kFill);
        EXPECT_EQ(dlg.events.size(), before);
        d.Click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(runner.problems.empty());
}

// Radio buttons: the dialog keeps the group; the widgets show its state,
// and a click on the checked one leaves it checked, as on Windows.
TEST_F(QtMirror, RadioButtonsMirrorTheGroupTheDialogKeeps) {
    // Local ids, as this test uses a small template and a plain CDialog instead of the mirror
    // dialog.
    enum : int { kFirst = 301, kSecond = 302 };
    DialogTemplate t;
    t.resourceId = 903;
    t.cx = 120;
    t.cy = 50;
    t.controls = {
        {kFirst, ControlKind::RadioButton, "positive", 5, 5, 50, 10, BS_AUTORADIOBUTTON | WS_TABSTOP, 0},
        {kSecond, ControlKind::RadioButton, "negative", 60, 5, 50, 10, BS_AUTORADIOBUTTON | WS_TABSTOP, 0},
        {IDOK, ControlKind::PushButton, "OK", 5, 30, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    };
    CDialog dlg(t);
    int clicks = 0;
    for (int id : {kFirst, kSecond}) dlg.OnNotify(id, NotifyCode::Clicked, [&clicks] { ++clicks; });
    runner.Queue([&](qttest::DialogDriver& d) {
        auto* first = d.As<QRadioButton>(kFirst);
        auto* second = d.As<QRadioButton>(kSecond);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->text(), QStringLiteral("negative"));
        EXPECT_EQ(d.Geometry(kSecond), d.ExpectedRect(kSecond));
        // Gives the two controls' states first and the two widgets' states after them. {0, 1, 0,
        // 1} means that both sides have the second button checked.
        auto states = [&] {
            return std::vector<int>{dlg.Item<CButton>(kFirst).GetCheck(), dlg.Item<CButton>(kSecond).GetCheck(),
                                    first->isChecked(), second->isChecked()};
        };
        EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0}));
        d.Click(kSecond);
        EXPECT_EQ(states(), (std::vector<int>{0, 1, 0, 1}));
        d.Click(kSecond);
        EXPECT_EQ(states(), (std::vector<int>{0, 1, 0, 1}));
        d.Click(kFirst);
        EXPECT_EQ(states(), (std::vector<int>{1, 0, 1, 0}));
        // Leaves the group with nothing checked. Qt by itself refuses to uncheck the checked
        // button of an exclusive group, so this shows that the widgets follow the dialog's state.
        dlg.Item<CButton>(kFirst).SetCheck(0);   // from code: no notification
        EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0}));
        // Two clicks on the second button and one on the first. The click on the button already
        // checked counts, the change from code does not.
        EXPECT_EQ(clicks, 3);
        d.Click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, FocusMovesRaiseKillFocusForTheControlLeft) {
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        // The first tab stop has the focus when the dialog opens.
        EXPECT_EQ(dlg.FocusId(), kName);
        EXPECT_EQ(QApplication::focusWidget(), d.Widget(kName));
        dlg.events.clear();
        // Typing moves the focus to the combo first. That gives the order checked below: the name
        // edit loses the focus, the combo gets it, and the edit change comes last.
        d.TypeText(kCombo, "x");
        EXPECT_EQ(dlg.FocusId(), kCombo);
        // Stops the script before the two indexed reads if fewer events arrived.
        ASSERT_GE(dlg.events.size(), 2u);
        EXPECT_EQ(dlg.events[0], (Event{kName, NotifyCode::KillFocus}));
        EXPECT_EQ(dlg.events[1], (Event{kCombo, NotifyCode::SetFocus}));
        EXPECT_EQ(dlg.events.back(), (Event{kCombo, NotifyCode::EditChange}));
        dlg.events.clear();
        d.Click(kSorted);
        EXPECT_EQ(dlg.events.front(), (Event{kCombo, NotifyCode::KillFocus}));
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

// Texts are kept as bytes in the controls and shown decoded. The test uses two spellings of one
// word that look alike on screen, to show that a pick goes back to the stored bytes.
TEST_F(QtMirror, BytesArePickedBackExactlyAndTypedTextIsUtf8) {
    MirrorDlg dlg;
    const CString cafe1252 = "Caf\xE9";           // Windows-1252
    const CString cafeUtf8 = "Caf\xC3\xA9";       // UTF-8
    runner.Queue([&](qttest::DialogDriver& d) {
        auto& sorted = dlg.Item<CListBox>(kSorted);
        sorted.AddString(cafe1252);
        sorted.AddString(cafeUtf8);
        auto* list = d.As<QListView>(kSorted);
        // Equal on screen but different in bytes, so neither entry may be dropped as a duplicate.
        ASSERT_EQ(list->model()->rowCount(), 2);
        // Both show the same; each pick gives back its own bytes.
        EXPECT_EQ(qttest::ListText(*list, 0), QString::fromUtf8("Caf\xC3\xA9"));
        EXPECT_EQ(qttest::ListText(*list, 1), QString::fromUtf8("Caf\xC3\xA9"));
        // Sorted by bytes: 0xC3 comes before 0xE9.
        d.SelectRow(kSorted, 0);
        // The bytes come from the row picked. Converting the shown text back would give the UTF-8
        // spelling for both rows.
        EXPECT_EQ(sorted.GetText(sorted.GetCurSel()), cafeUtf8);
        d.SelectRow(kSorted, 1);
        EXPECT_EQ(sorted.GetText(sorted.GetCurSel()), cafe1252);
        auto& combo = dlg.Item<CComboBox>(kCombo);
        combo.AddString("/data/R\xE9sum\xE9.iif");
        d.PickComboItem(kCombo, 0);
        // The edit text must be the stored path byte for byte, since a file name in another
        // encoding would name another file.
        EXPECT_EQ(combo.GetWindowText(), "/data/R\xE9sum\xE9.iif");
        d.TypeText(kName, QString::fromUtf8("\xC3\x9C"));   // U with diaeresis
        EXPECT_EQ(dlg.Item<CEdit>(kName).GetWindowText(), "\xC3\x9C");
        // The template's caption holds the single byte E9, which is not valid UTF-8 and is
        // therefore decoded as 1252.
        EXPECT_EQ(d.View().windowTitle(), QString::fromUtf8("Mirror \xC3\xA9"));
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, HandlersThatChangeTheirOwnControlDoNotLoop) {
    MirrorDlg dlg;
    int selChanges = 0;
    // Reacts to a selection change by changing the same list. If the refill or SetCurSel raised
    // SelChange, this hook would call itself again and again; the count of 1 shows that it does
    // not.
    dlg.onEvent = [&](int id, NotifyCode code) {
        if (id != kSorted || code != NotifyCode::SelChange) return;
        ++selChanges;
        // Refill and select from code, as the selection dialog's handlers do.
        auto& list = dlg.Item<CListBox>(kSorted);
        list.ResetContent();
        for (const char* s : {"x1", "x2", "x3"}) list.AddString(s);
        list.SetCurSel(0);
        dlg.Item<CEdit>(kShown).SetWindowText("refilled");
    };
    runner.Queue([&](qttest::DialogDriver& d) {
        auto& list = dlg.Item<CListBox>(kSorted);
        for (const char* s : {"a", "b", "c"}) list.AddString(s);
        d.SelectRow(kSorted, 2);
        EXPECT_EQ(selChanges, 1);
        auto* widget = d.As<QListView>(kSorted);
        EXPECT_EQ(Texts(*widget), (QStringList{"x1", "x2", "x3"}));
        // The user clicked row 2, but the selection the handler made afterwards is the one that
        // stays.
        EXPECT_EQ(SelectedRows(*widget), std::vector<int>{0});
        EXPECT_EQ(d.As<QLineEdit>(kShown)->text(), "refilled");
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, ARefillShowsBeforeTheHandlerOpensAMessageBox) {
    CQtMessageBoxService boxes;
    // The message box service is shared beyond this test and the replacement is a local, so the
    // previous one is kept and put back before the function ends.
    IMessageBoxService* const previous = GetMessageBoxService();
    SetMessageBoxService(&boxes);
    MirrorDlg dlg;
    // Filled in by the script and read by the hook, so both capture it by reference.
    QListView* list = nullptr;
    QStringList seenBehindTheBox;
    // Runs while the box is up. It notes what the list shows at that moment and then presses OK,
    // without which the handler would keep waiting in AfxMessageBox.
    boxes.shownHook = [&](QMessageBox& box) {
        seenBehindTheBox = Texts(*list);   // the pointer, not the driver: nothing flushes for us
        box.button(QMessageBox::Ok)->click();
    };
    dlg.onEvent = [&](int id, NotifyCode code) {
        if (id != kFill || code != NotifyCode::Clicked) return;
        auto& sorted = dlg.Item<CListBox>(kSorted);
        sorted.ResetContent();
        for (const char* s : {"new 2", "new 1"}) sorted.AddString(s);
        // Runs before the handler returns, so the new rows must reach the widget no later than the
        // opening of the box.
        AfxMessageBox("Refilled.", MB_ICONINFORMATION, 0);
    };
    runner.Queue([&](qttest::DialogDriver& d) {
        dlg.Item<CListBox>(kSorted).AddString("old");
        // Fetched before the click, because the hook must read the list without going through the
        // driver.
        list = d.As<QListView>(kSorted);
        d.Click(kFill);
        EXPECT_EQ(Texts(*list), (QStringList{"new 1", "new 2"}));
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    SetMessageBoxService(previous);
    EXPECT_EQ(seenBehindTheBox, (QStringList{"new 1", "new 2"}));
    EXPECT_TRUE(runner.problems.empty());
}

// One way to end the dialog: the script that does it and the value DoModal must then return.
struct KeyCase {
    const char* name;
    std::function<void(qttest::DialogDriver&)> act;
    int result;
};

TEST_F(QtMirror, KeysAndCloseBoxEndTheDialogTheWindowsWay) {
    // Enter in the edit needs no focus step, since the name edit has the focus when the dialog
    // opens. The combo and Cancel cases move the focus first.
    const KeyCase cases[] = {
        {"Escape", [](qttest::DialogDriver& d) { d.Key(Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](qttest::DialogDriver& d) { d.View().close(); }, IDCANCEL},
        {"Enter in the edit", [](qttest::DialogDriver& d) { d.Key(Qt::Key_Return); }, IDOK},
        {"Enter in a closed combo",
         [](qttest::DialogDriver& d) {
             d.TypeText(kCombo, "x");
             d.Key(Qt::Key_Return);
         },
         IDOK},
        {"Enter on a focused Cancel button",
         [](qttest::DialogDriver& d) {
             // With the focus on Cancel, Enter presses that button and not the default one, OK.
             // This case also uses the keypad's Enter, which is a separate key in Qt.
             d.Focus(IDCANCEL);
             d.Key(Qt::Key_Enter, Qt::KeypadModifier);
         },
         IDCANCEL},
        {"File menu Exit", [](qttest::DialogDriver& d) {
             auto* bar = d.View().findChild<QMenuBar*>();
             ASSERT_NE(bar, nullptr);
             ASSERT_EQ(bar->actions().size(), 2);
             // Takes the first item of the first menu, Exit, whose command is IDCANCEL.
             bar->actions()[0]->menu()->actions()[0]->trigger();
         }, IDCANCEL},
    };
    for (const KeyCase& c : cases) {
        // A new dialog for each case, as the one before has ended.
        MirrorDlg dlg;
        bool ended = false;
        runner.Queue([&](qttest::DialogDriver& d) {
            c.act(d);
            ended = dlg.HasEnded();
            // A case that failed to end the dialog gets 99, a value no case expects, so the loop
            // goes on and the failure is reported under the case's name.
            if (!ended) dlg.EndDialog(99);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_TRUE(ended) << c.name;
    }
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, F1MenusAndSystemMenuReachTheDialog) {
    // Collects the help requests so that the test can look at the command and data of each.
    CHelpRecorder help;
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        d.Key(Qt::Key_F1);
        ASSERT_EQ(help.requests.size(), 1u);
        EXPECT_EQ(help.requests[0].command, static_cast<unsigned>(HELP_CONTEXT));
        // The context is the base for dialogs plus the template's resource id, 900.
        EXPECT_EQ(help.requests[0].data, HID_BASE_RESOURCE + 900ul);

        auto* bar = d.View().findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QMenu* helpMenu = bar->actions()[1]->menu();
        // Three because the separator counts: Help Topics is 0, the separator 1 and About 2.
        ASSERT_EQ(helpMenu->actions().size(), 3);
        EXPECT_TRUE(helpMenu->actions()[1]->isSeparator());
        helpMenu->actions()[2]->trigger();
        EXPECT_EQ(dlg.menuCommands, std::vector<unsigned>{1046});
        helpMenu->actions()[0]->trigger();
        ASSERT_EQ(help.requests.size(), 2u);
        EXPECT_EQ(help.requests[1].command, static_cast<unsigned>(HELP_FINDER));

        // Alt+Space opens the system menu with the dialog's own items.
        d.Key(Qt::Key_Space, Qt::AltModifier);
        auto* sys = d.View().findChild<QMenu*>("systemMenu");
        ASSERT_NE(sys, nullptr);
        EXPECT_TRUE(sys->isVisible());
        QStringList texts;
        QAction* about = nullptr;
        for (QAction* a : sys->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->text() == "&About Mirror...") about = a;
        }
        // Minimize is there because the template has WS_MINIMIZEBOX. The last two entries are
        // those added in OnInitDialog.
        EXPECT_EQ(texts, (QStringList{"Mi&nimize", "&Close\tAlt+F4", "-", "&About Mirror..."}));
        ASSERT_NE(about, nullptr);
        about->trigger();
        EXPECT_EQ(dlg.sysCommands, std::vector<unsigned>{kSysAbout});
        // Closed again so that the next check, that a right click on the list opens nothing, does
        // not find this menu still visible.
        sys->hide();

        // A right click on the background opens it too; on a list box it does not.
        QWidget* client = d.View().findChild<QWidget*>("client");
        ASSERT_NE(client, nullptr);
        QContextMenuEvent onList(QContextMenuEvent::Mouse, d.Geometry(kSorted).center(),
                                 client->mapToGlobal(d.Geometry(kSorted).center()));
        // The event is sent straight to the list's widget, with the position given both in client
        // and in screen coordinates.
        QApplication::sendEvent(d.Widget(kSorted), &onList);
        auto* after = d.View().findChild<QMenu*>("systemMenu");
        EXPECT_FALSE(after && after->isVisible());
        // The point (290, 195) in dialog units is near the bottom right corner of the 300 by 200
        // client area, clear of all controls.
        const QPoint empty(DialogUnitsToPixels(290, BaseUnitsOf(d.View().font()).x, 4),
                           DialogUnitsToPixels(195, BaseUnitsOf(d.View().font()).y, 8));
        QContextMenuEvent onBackground(QContextMenuEvent::Mouse, empty, client->mapToGlobal(empty));
        QApplication::sendEvent(client, &onBackground);
        // Looked up again, so the test does not rely on the earlier menu object being used a
        // second time.
        sys = d.View().findChild<QMenu*>("systemMenu");
        ASSERT_NE(sys, nullptr);
        EXPECT_TRUE(sys->isVisible());
        sys->actions()[1]->trigger();   // Close
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Close from the menu passes through OnSysCommand before it ends the dialog with IDCANCEL, so
    // its command is the last one recorded.
    EXPECT_EQ(dlg.sysCommands.back(), 0xF060u);
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, GeometryFollowsTheTemplateInDialogUnits) {
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        const DialogBaseUnits base = BaseUnitsOf(d.View().font());
        // Windows' formula, worked out here on its own: average width of the
        // alphabet, halved with rounding; the height of the font.
        const QFontMetrics fm(d.View().font());
        // The string has 52 letters, so dividing by 26 gives twice the average width, and adding 1
        // before halving rounds up. A quotient of 13 or 14 gives 7.
        EXPECT_EQ(base.x, (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2);
        EXPECT_EQ(base.y, fm.height());
        // The fixed values below hold for this font only, so its family is checked first.
        EXPECT_EQ(d.View().font().family(), "DejaVu Sans");
        EXPECT_EQ(base.x, 7);
        EXPECT_EQ(base.y, 13);
        // Converts dialog units to pixels: quarters of the base width across, eighths of the base
        // height down, both rounded. With bases 7 and 13, x = 5 gives (35 + 2) / 4 = 9 and cy = 12
        // gives (156 + 4) / 8 = 20.
        auto px = [&](int dlu, bool vertical) { return (dlu * (vertical ? base.y : base.x) + (vertical ? 4 : 2)) / (vertical ? 8 : 4); };
        for (const ControlTemplate& t : dlg.Template().controls) {
            // Controls with id -1 cannot be looked up by id. A combo's template height includes
            // its dropped list, so combos are checked separately below.
            if (t.id < 0 || t.kind == ControlKind::ComboBox) continue;
            const QRect want(px(t.x, false), px(t.y, true), px(t.cx, false), px(t.cy, true));
            EXPECT_EQ(d.Geometry(t.id), want) << "control " << t.id;
        }
        // A combo is placed at its rectangle but only as tall as a closed combo.
        const QRect combo = d.Geometry(kCombo);
        EXPECT_EQ(combo.topLeft(), QPoint(px(5, false), px(90, true)));
        EXPECT_EQ(combo.width(), px(120, false));
        // The template says 60 units, 98 pixels here; the closed combo must be lower than that,
        // but no lower than 12 units, 20 pixels.
        EXPECT_LT(combo.height(), px(60, true));
        EXPECT_GE(combo.height(), px(12, true));
        QWidget* client = d.View().findChild<QWidget*>("client");
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->size(), QSize(px(300, false), px(200, true)));
        // The menu bar sits above the client area, which keeps its size.
        auto* bar = d.View().findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_LE(bar->geometry().bottom(), client->geometry().top());
        // Not resizable, no maximise box, a minimise box.
        EXPECT_EQ(d.View().minimumSize(), d.View().maximumSize());
        EXPECT_FALSE(d.View().windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(d.View().windowFlags() & Qt::WindowMinimizeButtonHint);
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, TextsMnemonicsWrappingAndIcons) {
    QPixmap picture(16, 16);
    picture.fill(Qt::yellow);
    // Done before the dialog is made, so that the picture is known when the widgets for the button
    // and the icon are built.
    RegisterIcon(kIcon, QIcon(picture));
    MirrorDlg dlg;
    runner.Queue([&](qttest::DialogDriver& d) {
        // "&&" is one ampersand; a label's mnemonic leads to the next control.
        EXPECT_EQ(d.As<QPushButton>(kFill)->text(), "&Fill && Go");
        auto* label = qobject_cast<QLabel*>(d.WidgetAt(0));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), d.Widget(kName));
        // The multi-line check box keeps its text inside its rectangle.
        auto* box = d.As<QCheckBox>(kCheck);
        // QCheckBox does not wrap text by itself, so the line breaks have to be in the text.
        EXPECT_TRUE(box->text().contains('\n'));
        EXPECT_LE(box->sizeHint().width(), box->width());
        EXPECT_LE(box->sizeHint().height(), box->height());
        // Each break stands where a space was: turning breaks back into spaces gives the
        // template's text, with nothing lost or split.
        EXPECT_EQ(QString(box->text()).replace('\n', ' '), "Always Associate Best Payee Guess With This Payee");
        // Icons come from the registry.
        EXPECT_FALSE(d.As<QPushButton>(kBrowse)->icon().isNull());
        EXPECT_EQ(d.As<QPushButton>(kBrowse)->text(), "");
        auto* icon = qobject_cast<QLabel*>(d.WidgetAt(15));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        // Read-only centred edit; the label that must not wrap does not.
        auto* shown = d.As<QLineEdit>(kShown);
        EXPECT_TRUE(shown->isReadOnly());
        // Masked, because the alignment also holds a vertical part.
        EXPECT_EQ(shown->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        auto* bestGuess = qobject_cast<QLabel*>(d.WidgetAt(16));
        ASSERT_NE(bestGuess, nullptr);
        EXPECT_FALSE(bestGuess->wordWrap());
        EXPECT_LE(bestGuess->fontMetrics().horizontalAdvance(bestGuess->text()), bestGuess->width());
        // Group boxes stay behind the controls they frame.
        auto* group = qobject_cast<QGroupBox*>(d.WidgetAt(14));
        ASSERT_NE(group, nullptr);
        // childAt gives the topmost child at that point, which may be a part inside the list and
        // not the list itself. Hence the ancestor check below.
        QWidget* hit = d.View().findChild<QWidget*>("client")->childAt(d.Geometry(kExtended).center());
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == d.Widget(kExtended) || d.Widget(kExtended)->isAncestorOf(hit));
        EXPECT_NE(hit, group);
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtMirror, NestedDialogRunsOverItsOwnerAndBothClose) {
    MirrorDlg outer;
    // Declared outside the handler, so the inner dialog object still exists after the handler has
    // returned.
    std::unique_ptr<MirrorDlg> inner;
    QDialog* outerView = nullptr;
    QWidget* innerParent = nullptr;
    outer.onEvent = [&](int id, NotifyCode code) {
        if (id != kNested || code != NotifyCode::Clicked) return;
        // Made without a parent: the main window owns it.
        inner = std::make_unique<MirrorDlg>();
        // Starts a second modal loop inside the click on the outer dialog, and returns only when
        // the inner dialog has ended.
        EXPECT_EQ(inner->DoModal(), IDOK);
    };
    // Scripts are used in the order dialogs open: this one serves the outer dialog, the next one
    // the inner, which opens during the click on More.
    runner.Queue([&](qttest::DialogDriver& d) {
        outerView = &d.View();
        d.Click(kNested);
        // Reached only after the inner dialog has closed, which must leave the outer one running.
        EXPECT_FALSE(outer.HasEnded());
        d.Click(IDCANCEL);
    });
    runner.Queue([&](qttest::DialogDriver& d) {
        // Noted here and compared after both loops, when the views may be gone; only the pointer
        // values are compared.
        innerParent = d.View().parentWidget();
        EXPECT_TRUE(d.View().isVisible());
        EXPECT_EQ(QtActiveDialogWidget(), &d.View());
        d.Key(Qt::Key_Return);
    });
    // Must be set before DoModal, as the inner dialog finds its owner through it. It is reset
    // afterwards because outer is a local.
    SetMainWindow(&outer);
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    SetMainWindow(nullptr);
    EXPECT_EQ(innerParent, outerView);
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{900, 900}));
    EXPECT_TRUE(runner.problems.empty());
    EXPECT_EQ(QtActiveDialogWidget(), nullptr);
}

// A script that returns without ending its dialog must not hang the run: the runner cancels the
// dialog and notes one problem. The other tests rely on this when they expect problems to be
// empty.
TEST_F(QtMirror, ADialogLeftOpenIsCancelledAndReported) {
    MirrorDlg dlg;
    runner.Queue([](qttest::DialogDriver&) {});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(runner.problems.size(), 1u);
    EXPECT_EQ(QtDialogFor(dlg), nullptr);   // the view is gone with the loop
    // The dialog object outlives its view, so it must not keep a pointer to an observer once the
    // loop is over.
    EXPECT_EQ(dlg.Observer(), nullptr);
}

}  // namespace
