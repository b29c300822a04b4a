// A list box's widget with lists long enough to scroll: keys, type-ahead,
// clicks and double-clicks after scrolling reach the row the user sees, and
// a selection made before the dialog shows is scrolled into view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/qt/qt_list_model.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/select_name_dlg.h"

namespace {

// Drives a dialog with two list boxes through its Qt widgets and compares what the dialog reports
// with what the QListView shows. ListDlg fills both lists from ListTemplate and records the rows
// it is notified of, while RunWith queues a script that runs inside DoModal. Small geometry
// helpers turn pixels into rows, so expected rows follow from the measured row height and not from
// fixed numbers. One test sets a ListBoxView beside a plain QListView and sends both the same
// random actions. The last one opens CSelectNameDlg over lists loaded from a file.
enum : int { kList = 201, kExtended = 202 };

// The two lists share their size and differ in style: the first sorts its items and selects one
// row, the second keeps the order given and allows a range. Names from Numbered are in sorted
// order already, so row n is the same name in both.
DialogTemplate ListTemplate() {
    DialogTemplate t;
    t.resourceId = 910;
    t.caption = "Lists";
    t.cx = 260;
    t.cy = 190;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // In Win32, LBS_NOTIFY asks a list box to tell its parent of selection changes and
    // double-clicks, which the handlers in ListDlg record.
    const unsigned list = WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY;
    // As large as the selection dialog's lists.
    t.controls.push_back({kList, ControlKind::ListBox, "", 5, 5, 117, 150, list | LBS_SORT, 0});
    t.controls.push_back({kExtended, ControlKind::ListBox, "", 130, 5, 117, 150, list | LBS_EXTENDEDSEL, 0});
    t.controls.push_back({IDOK, ControlKind::PushButton, "OK", 5, 170, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    // RunWith clicks this button to end the modal loop, so the template can't do without it.
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 60, 170, 50, 14, WS_TABSTOP, 0});
    return t;
}

// Both lists filled and a row of the first selected before the dialog shows.
class ListDlg : public CDialog {
public:
    // The handlers ask the list for its selection at the moment of the notification, so a
    // notification sent before the selection is updated would record the old row and fail the
    // tests. They capture this and record into this very object.
    ListDlg(std::vector<CString> names, int selected) : CDialog(ListTemplate()), names_(std::move(names)), selected_(selected) {
        OnNotify(kList, NotifyCode::SelChange, [this] { selChanges.push_back(Item<CListBox>(kList).GetCurSel()); });
        OnNotify(kList, NotifyCode::DblClk, [this] { doubleClicks.push_back(Item<CListBox>(kList).GetCurSel()); });
    }
    // Items go in before the selection, since a row can't be selected before it exists. Both lists
    // get the same items, but just the first gets a selection.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        CStringArray items;
        for (const CString& name : names_) items.Add(name);
        Item<CListBox>(kList).SetItems(items);
        Item<CListBox>(kExtended).SetItems(items);
        // A negative number leaves the list without a selection, which is a different start from
        // row 0.
        if (selected_ >= 0) Item<CListBox>(kList).SetCurSel(selected_);
        return true;
    }
    CListBox& List() const { return Item<CListBox>(kList); }
    CListBox& Extended() const { return Item<CListBox>(kExtended); }

    // Rows in the order they were reported. An empty vector means that no notification came, which
    // several tests check for.
    std::vector<int> selChanges, doubleClicks;

private:
    // Kept from the constructor until OnInitDialog, where the lists can take them.
    std::vector<CString> names_;
    int selected_;
};

// Names that sort as numbered: "Name 00000", "Name 00001", ...
std::vector<CString> Numbered(int count) {
    std::vector<CString> names;
    for (int i = 0; i < count; ++i) {
        // Zeros fill the number up to five digits: 42 has two digits, gets three zeros and becomes
        // "Name 00042". The count must stay at 100000 or below, because with six digits the
        // unsigned subtraction would wrap round to a huge length.
        std::string digits = std::to_string(i);
        names.push_back("Name " + std::string(5 - digits.size(), '0') + digits);
    }
    return names;
}

// Runs the dialog with one script; fails the test when the script leaves it open.
void RunWith(ListDlg& dlg, const std::function<void(qttest::DialogDriver&)>& script) {
    qttest::ScriptedQtRunner runner;
    // The lambda holds dlg and script by reference, which works because DoModal below runs it
    // before this function returns.
    runner.Queue([&](qttest::DialogDriver& d) {
        QCoreApplication::processEvents();   // laid out as on screen
        script(d);
        // An ASSERT that fails in a script returns from the script alone, so control still gets
        // here. Without this click the dialog would stay open and DoModal would not return.
        if (!dlg.HasEnded()) d.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(runner.problems.empty());
}

// Measured on row 0, wherever the list is scrolled to, on the footing that rows have one height.
// The list must have a row: for an empty one the height is 0, and RowsPerPage would divide by it.
// That division drops a row cut off at the bottom, so 150 pixels with rows of 17 make 8.
int RowHeight(const QListView& list) { return list.visualRect(list.model()->index(0, 0)).height(); }
// Rows that fit whole in the list.
int RowsPerPage(const QListView& list) { return list.viewport()->height() / RowHeight(list); }
// Pixels the list moves per step of its vertical scroll bar.
int PixelsPerStep(const QListView& list) {
    // A bar value of 437 means 437 rows when the view scrolls per item and 437 pixels when it
    // scrolls per pixel. This factor lets the click test work in pixels either way.
    return list.verticalScrollMode() == QAbstractItemView::ScrollPerItem ? RowHeight(list) : 1;
}
// The rectangle is in viewport coordinates. QRect::bottom() is the last pixel inside, hence the
// strict comparison: a row of 17 pixels at top 133 ends at 149 and still fits a height of 150. The
// row must exist, as the empty rectangle of an invalid index, with top 0 and bottom -1, would pass
// too.
bool ShownWhole(const QListView& list, int row) {
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    return rect.top() >= 0 && rect.bottom() < list.viewport()->height();
}
// The style shades a selection a little.
bool Near(const QColor& a, const QColor& b) {
    // The differences of the three channels are added up: 4, 5 and 3 make 12, which is near, while
    // 10 in each channel makes 30, which is not. Alpha is left out.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}
// The row under the viewport's first line of pixels, even if its upper part is cut off, or -1 if
// there is none.
int TopRow(const QListView& list) { return list.indexAt(QPoint(2, 0)).row(); }

// The expected row is a function because the page size is known only once the list is laid out
// with the current font and style.
struct KeyCase {
    const char* name;
    int start;   // the row selected when the dialog opens; -1 for none
    std::vector<Qt::Key> keys;
    // The row they lead to in a list of `rows` rows with `page` rows per page.
    std::function<int(int rows, int page)> expected;
};

// Every case opens a dialog of its own and compares one expected row with the dialog's selection,
// the view's caret, the selected rows, the last notification and what is visible.
TEST(QtListBoxView, KeysMoveTheSelectionByRowsPagesAndEnds) {
    constexpr int kRows = 1000;
    // A page key moves by one row less than a page. With 8 rows per page, Page Down from row 5
    // leads to 12 and a second one to 19, and Page Up from 500 leads to 493.
    const KeyCase cases[] = {
        {"Down", 5, {Qt::Key_Down}, [](int, int) { return 6; }},
        {"Up", 5, {Qt::Key_Up}, [](int, int) { return 4; }},
        {"Up on the first row", 0, {Qt::Key_Up}, [](int, int) { return 0; }},
        {"Down on the last row", kRows - 1, {Qt::Key_Down}, [](int rows, int) { return rows - 1; }},
        // The list that takes the focus puts its caret on the first row.
        {"Down without a selection", -1, {Qt::Key_Down}, [](int, int) { return 1; }},
        {"Page Down", 5, {Qt::Key_PageDown}, [](int, int page) { return 5 + page - 1; }},
        {"Page Down twice", 5, {Qt::Key_PageDown, Qt::Key_PageDown}, [](int, int page) { return 5 + 2 * (page - 1); }},
        {"Page Down near the end", kRows - 3, {Qt::Key_PageDown}, [](int rows, int) { return rows - 1; }},
        {"Page Up", 500, {Qt::Key_PageUp}, [](int, int page) { return 500 - page + 1; }},
        {"Page Up near the top", 3, {Qt::Key_PageUp}, [](int, int) { return 0; }},
        {"Home", 700, {Qt::Key_Home}, [](int, int) { return 0; }},
        {"End", 3, {Qt::Key_End}, [](int rows, int) { return rows - 1; }},
        {"End then Up", 3, {Qt::Key_End, Qt::Key_Up}, [](int rows, int) { return rows - 2; }},
    };
    qttest::Application();
    for (const KeyCase& c : cases) {
        ListDlg dlg(Numbered(kRows), c.start);
        RunWith(dlg, [&](qttest::DialogDriver& d) {
            auto* list = d.As<QListView>(kList);
            ASSERT_TRUE(list) << c.name;
            // The keys need a focused list, and in the case without a selection the focus is also
            // what sets the caret that Down starts from.
            d.Focus(kList);
            const int page = RowsPerPage(*list);
            // With two rows per page a page key would move by one row, just like an arrow key, and
            // the cases could not tell them apart.
            ASSERT_GT(page, 2) << c.name;
            for (Qt::Key key : c.keys) d.Key(key);
            const int want = c.expected(kRows, page);
            EXPECT_EQ(dlg.List().GetCurSel(), want) << c.name;
            // Qt keeps the caret apart from the selection, so both are compared. The exact vector
            // below also shows that the old row was deselected.
            EXPECT_EQ(list->currentIndex().row(), want) << c.name;
            EXPECT_EQ(qttest::SelectedRows(*list), std::vector<int>{want}) << c.name;
            // When the keys lead back to the starting row, no notification may have come, not even
            // from the SetCurSel in OnInitDialog: Up on row 0 must leave selChanges empty, which
            // reads as -1. Otherwise the last one counts, since two keys may report twice.
            EXPECT_EQ(dlg.selChanges.empty() ? -1 : dlg.selChanges.back(), want == c.start ? -1 : want) << c.name;
            EXPECT_TRUE(ShownWhole(*list, want)) << c.name;
        });
    }
}

// The name is compared as text, because the sorted list decides which row it has.
struct TypeCase {
    const char* typed;
    const char* found;   // nullptr: nothing is selected
};

// The cases cover a letter that several names share, a second letter that moves the match on from
// Banana to Blueberry, capitals that must match regardless of case, and a digit prefix whose first
// match is the thousandth name. A letter that begins no name must leave the list without a
// selection.
TEST(QtListBoxView, TypingFirstLettersSelectsTheFirstNameThatBeginsWithThem) {
    std::vector<CString> names = Numbered(2000);   // "Name ..." sort after the fruits below
    for (const char* fruit : {"Apple", "Apricot", "Banana", "Blueberry", "Cherry", "Zucchini"}) names.push_back(fruit);
    const TypeCase cases[] = {
        {"b", "Banana"},
        {"bl", "Blueberry"},
        {"CH", "Cherry"},
        {"name 01", "Name 01000"},
        {"z", "Zucchini"},
        {"q", nullptr},
    };
    qttest::Application();
    // Letters typed in a row make one search, however slow the machine.
    const int interval = QApplication::keyboardInputInterval();
    // Qt starts a new search when the pause between two letters exceeds this interval. The setting
    // belongs to the whole application, so the old value is kept and put back after the loop.
    QApplication::setKeyboardInputInterval(60 * 60 * 1000);
    for (const TypeCase& c : cases) {
        // A new dialog for each case also means a new search. With so long an interval, letters
        // typed into the same list would be added to those of the case before.
        ListDlg dlg(names, -1);
        RunWith(dlg, [&](qttest::DialogDriver& d) {
            auto* list = d.As<QListView>(kList);
            ASSERT_TRUE(list) << c.typed;
            d.Focus(kList);
            QTest::keyClicks(list, QString::fromLatin1(c.typed));
            const int row = dlg.List().GetCurSel();
            if (!c.found) {
                EXPECT_EQ(row, LB_ERR) << c.typed;
                // Leaves before GetText would be asked for the text of row -1.
                return;
            }
            EXPECT_EQ(dlg.List().GetText(row), c.found) << c.typed;
            EXPECT_EQ(list->currentIndex().row(), row) << c.typed;
            // Zucchini sorts behind the 2000 numbered names, so this holds only if the search also
            // scrolled the list.
            EXPECT_TRUE(ShownWhole(*list, row)) << c.typed;
        });
    }
    // Later tests in this process would otherwise run with the long interval.
    QApplication::setKeyboardInputInterval(interval);
}

struct ScrollCase {
    const char* name;
    std::function<void(QListView&)> scroll;
    // A negative number stands for the last row that fits whole, which is known only after layout.
    int rowsDown;   // the row clicked, counted from the top of the list's window
};

// The expected row is worked out from the scroll bar and the row height, then compared with the
// view's hit test, its rectangles, the dialog's selection and the painted pixels.
TEST(QtListBoxView, AClickAfterScrollingSelectsTheRowUnderTheMouse) {
    constexpr int kRows = 1000;
    // Qt counts 120 units for one notch of a common wheel, and a negative vertical delta scrolls
    // down. Two notches thus send -240.
    const auto wheel = [](QListView& list, int notches) {
        const QPoint at = list.viewport()->rect().center();
        QWheelEvent event(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &event);
    };
    const ScrollCase cases[] = {
        {"not scrolled, first row", [](QListView&) {}, 0},
        {"not scrolled, third row", [](QListView&) {}, 2},
        {"scrolled by one", [](QListView& l) { l.verticalScrollBar()->setValue(1); }, 0},
        {"scrolled into the middle", [](QListView& l) { l.verticalScrollBar()->setValue(437); }, 3},
        {"scrolled to the end, last row", [](QListView& l) { l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum()); }, -1},
        {"page down on the bar", [](QListView& l) { l.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }, 1},
        {"wheel", [&](QListView& l) { wheel(l, 2); }, 0},
        {"scrolled sideways too",
         [](QListView& l) {
             l.verticalScrollBar()->setValue(50);
             l.horizontalScrollBar()->setValue(l.horizontalScrollBar()->maximum());
         },
         4},
    };
    qttest::Application();
    std::vector<CString> names = Numbered(kRows);
    // One wide row gives the horizontal bar a range to scroll. The text is appended behind the
    // number, so the name keeps its place between 00599 and 00601 in the sorted list.
    names[600] += " and a name much longer than the list is wide, so that it scrolls sideways";
    for (const ScrollCase& c : cases) {
        ListDlg dlg(names, -1);
        RunWith(dlg, [&](qttest::DialogDriver& d) {
            auto* list = d.As<QListView>(kList);
            ASSERT_TRUE(list) << c.name;
            c.scroll(*list);
            // Lets pending layout and scrolling finish, so that the measurements below see the
            // final position.
            QCoreApplication::processEvents();
            const int h = RowHeight(*list);
            // With 8 rows per page, -1 becomes 7, the last row not cut off by the lower edge.
            const int down = c.rowsDown >= 0 ? c.rowsDown : RowsPerPage(*list) - 1;
            // In a view that scrolls per item, a bar value of 437 times the row height, divided by
            // it again, gives top row 437. Clicking 3 rows further down must then select row 440.
            const int want = (list->verticalScrollBar()->value() * PixelsPerStep(*list)) / h + down;
            ASSERT_LT(want, kRows) << c.name;
            // Aims at the middle of the row: with rows of 17 pixels, 3 rows down is y = 3 * 17 + 8
            // = 59.
            const QPoint at(list->viewport()->width() / 2, down * h + h / 2);
            // Hit test and rectangle are checked against each other before the click, so a failure
            // tells wrong geometry from wrong mouse handling.
            EXPECT_EQ(list->indexAt(at).row(), want) << c.name;
            EXPECT_TRUE(list->visualRect(list->model()->index(want, 0)).contains(at)) << c.name;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            EXPECT_EQ(dlg.List().GetCurSel(), want) << c.name;
            // Comparing the whole vector demands a single notification for press and release
            // together.
            EXPECT_EQ(dlg.selChanges, std::vector<int>{want}) << c.name;
            // The row is painted as selected, where it is; its neighbour is not.
            const QImage shown = list->viewport()->grab().toImage();
            const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
            EXPECT_TRUE(Near(shown.pixelColor(2, at.y()), highlight)) << c.name;
            // Takes the row above when there is one and the row below for the first row, so the
            // point stays inside the picture even when the last whole row was clicked.
            const int other = down > 0 ? at.y() - h : at.y() + h;
            EXPECT_FALSE(Near(shown.pixelColor(2, other), highlight)) << c.name;
        });
    }
}

// Both directions are checked: at the maximum the last row is whole and the top row is not cut,
// and one step before it the last row is not yet whole. A maximum that is too small or too large
// would fail one of them.
TEST(QtListBoxView, TheLastScrollPositionShowsTheLastRowWhole) {
    qttest::Application();
    ListDlg dlg(Numbered(1000), -1);
    RunWith(dlg, [&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(kList);
        ASSERT_TRUE(list);
        QScrollBar* bar = list->verticalScrollBar();
        EXPECT_EQ(bar->minimum(), 0);
        bar->setValue(bar->maximum());
        EXPECT_TRUE(ShownWhole(*list, 999));
        // Below the last row indexAt may give 999 or, over empty space, -1. Both pass, but a row
        // past the end does not.
        EXPECT_FALSE(list->indexAt(QPoint(2, list->viewport()->height() - 1)).row() > 999);
        EXPECT_TRUE(ShownWhole(*list, TopRow(*list)));
        bar->setValue(bar->maximum() - 1);
        EXPECT_FALSE(ShownWhole(*list, 999));
    });
}

TEST(QtListBoxView, WhereThereIsNoRowAClickSelectsNothing) {
    qttest::Application();
    // The first list sorts, so the rows are Alpha, Beta, Gamma, and the selected row 1 is Beta.
    ListDlg dlg({"Beta", "Alpha", "Gamma"}, 1);
    RunWith(dlg, [&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(kList);
        ASSERT_TRUE(list);
        const int h = RowHeight(*list);
        // The three rows end at 3 * h. This makes sure that the point at 4 * h lies inside the
        // viewport but under the rows.
        ASSERT_GT(list->viewport()->height(), 5 * h);
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);   // all rows fit
        const QPoint below(10, 4 * h);
        EXPECT_FALSE(list->indexAt(below).isValid());
        // One pixel below the upper edge of the third row, which checks that the rows begin at
        // multiples of h.
        EXPECT_EQ(list->indexAt(QPoint(10, 2 * h + 1)).row(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        // A click on empty space neither clears the selection nor moves it to the nearest row.
        EXPECT_EQ(dlg.List().GetCurSel(), 1);
        EXPECT_TRUE(dlg.selChanges.empty());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        EXPECT_TRUE(dlg.doubleClicks.empty());
    });
}

TEST(QtListBoxView, ADoubleClickAfterScrollingReportsThatRow) {
    qttest::Application();
    ListDlg dlg(Numbered(1000), -1);
    RunWith(dlg, [&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(kList);
        ASSERT_TRUE(list);
        list->verticalScrollBar()->setValue(300);
        // The row comes from the view and not from the bar's value, so it holds whether the bar
        // counts rows or pixels.
        const int row = TopRow(*list) + 2;
        d.DoubleClickRow(kList, row);
        EXPECT_EQ(dlg.List().GetCurSel(), row);
        // Must stop here when nothing was reported, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(dlg.doubleClicks.empty());
        EXPECT_EQ(dlg.doubleClicks.back(), row);
    });
}

TEST(QtListBoxView, ASelectionMadeBeforeTheDialogShowsIsScrolledIntoView) {
    constexpr int kRows = 20000;
    qttest::Application();
    // The rows lie at the top, a short way down, in the middle and at the end. If 11 rows fit, row
    // 10 needs no scrolling, as 10 - 11 + 1 = 0, while row 11 puts row 1 at the top.
    for (const int selected : {0, 10, 11, kRows / 2, kRows - 1}) {
        ListDlg dlg(Numbered(kRows), selected);
        RunWith(dlg, [&](qttest::DialogDriver& d) {
            auto* list = d.As<QListView>(kList);
            ASSERT_TRUE(list) << selected;
            EXPECT_EQ(list->currentIndex().row(), selected);
            EXPECT_TRUE(ShownWhole(*list, selected)) << selected;
            // Brought up from below: it is the last row shown whole.
            EXPECT_EQ(TopRow(*list), std::max(0, selected - RowsPerPage(*list) + 1)) << selected;
        });
    }
}

// Uses the unsorted list with extended selection, and counts rows through the dialog so that those
// scrolled out of sight are included.
TEST(QtListBoxView, ShiftAndControlExtendTheSelectionAcrossScrolledRows) {
    qttest::Application();
    ListDlg dlg(Numbered(500), -1);
    RunWith(dlg, [&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(kExtended);
        ASSERT_TRUE(list);
        d.SelectRow(kExtended, 3);
        d.SelectRow(kExtended, 250, Qt::ShiftModifier);   // scrolled there first
        // Rows 3 to 250 with both ends: 250 - 3 + 1 = 248.
        EXPECT_EQ(dlg.Extended().GetSelCount(), 248);
        EXPECT_EQ(dlg.Extended().GetSel(3), 1);
        EXPECT_EQ(dlg.Extended().GetSel(250), 1);
        EXPECT_EQ(dlg.Extended().GetSel(251), 0);
        // Control toggles a single row, so 100 drops out of the range and the other 247 stay
        // selected.
        d.SelectRow(kExtended, 100, Qt::ControlModifier);
        EXPECT_EQ(dlg.Extended().GetSelCount(), 247);
        EXPECT_EQ(dlg.Extended().GetSel(100), 0);
        d.Focus(kExtended);
        d.Key(Qt::Key_End, Qt::ShiftModifier);   // from the first click, far above, to the end
        // The range is made anew from row 3 to row 499, which is 499 - 3 + 1 = 497 rows. Row 100,
        // deselected before, is inside it and selected again.
        EXPECT_EQ(dlg.Extended().GetSelCount(), 497);
        EXPECT_EQ(dlg.Extended().GetSel(2), 0);
        EXPECT_EQ(dlg.Extended().GetSel(3), 1);
        EXPECT_EQ(dlg.Extended().GetSel(100), 1);
        EXPECT_EQ(dlg.Extended().GetSel(499), 1);
        EXPECT_TRUE(ShownWhole(*list, 499));
    });
}

TEST(QtListBoxView, DraggingOverScrolledRowsSelectsThoseCrossed) {
    qttest::Application();
    ListDlg dlg(Numbered(500), -1);
    RunWith(dlg, [&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(kExtended);
        ASSERT_TRUE(list);
        list->verticalScrollBar()->setValue(120);
        const int h = RowHeight(*list), top = TopRow(*list);
        // The middle of the second and of the sixth row shown, so the drag runs from top + 1 to
        // top + 5.
        const QPoint from(10, 1 * h + h / 2), to(12, 5 * h + h / 2);
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // No button caused the move, but the left one is given as held down, which is what makes
        // the view treat it as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), list->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        // The one move event jumps straight from the first point to the last, so the rows between
        // must come from the span and not from events of their own.
        EXPECT_EQ(dlg.Extended().GetSelCount(), 5);
        for (int row = top + 1; row <= top + 5; ++row) EXPECT_EQ(dlg.Extended().GetSel(row), 1) << row;
        EXPECT_EQ(dlg.Extended().GetSel(top), 0);
    });
}

// What a list shows and where: scroll bars, caret, selection, the caret's
// rectangle and the row at every few pixels down the list.
QString Seen(QListView& v) {
    // Packing the state into one string lets a single comparison cover it and prints both states
    // in full on failure. Without a caret its row reads -1 and its rectangle is empty.
    QString s = QString("v %1/%2/%3 h %4/%5/%6 caret %7 selected")
                    .arg(v.verticalScrollBar()->value()).arg(v.verticalScrollBar()->maximum()).arg(v.verticalScrollBar()->pageStep())
                    .arg(v.horizontalScrollBar()->value()).arg(v.horizontalScrollBar()->maximum()).arg(v.horizontalScrollBar()->singleStep())
                    .arg(v.currentIndex().row());
    for (int row : qttest::SelectedRows(v)) s += QString(" %1").arg(row);
    const QRect caret = v.visualRect(v.currentIndex());
    s += QString(" at %1,%2 %3x%4 rows").arg(caret.x()).arg(caret.y()).arg(caret.width()).arg(caret.height());
    // Goes a little past the viewport's lower edge, so the hit test is compared there as well.
    for (int y = 0; y < v.viewport()->height() + 10; y += 5) s += QString(" %1").arg(v.indexAt(QPoint(3, y)).row());
    return s;
}

// The list box view against QListView over the same rows: the same keys,
// clicks, wheel turns, scroll bar moves, scrolls to rows and resizes leave
// both alike, and both paint the same pixels.
TEST(QtListBoxView, RandomActionsLeaveItAsTheyLeaveAQListView) {
    qttest::Application();
    // The fixed seed repeats the same actions on each run, so the round and step in a failure
    // message are enough to find it again.
    std::mt19937 rng(3);
    const int counts[] = {0, 1, 5, 17, 18, 40, 300};
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up,  Qt::Key_PageDown, Qt::Key_PageUp,
                            Qt::Key_Home, Qt::Key_End, Qt::Key_Left,     Qt::Key_Right};
    for (int round = 0; round < 50; ++round) {
        const int rows = counts[rng() % std::size(counts)];
        const QSize size(150 + static_cast<int>(rng() % 200), 30 + static_cast<int>(rng() % 300));
        const auto mode = rng() % 2 ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection;
        auto names = std::make_shared<CItemArray>();
        // About one name in nine gets up to 39 extra letters, so that some lists need to scroll
        // sideways and others don't.
        for (int i = 0; i < rows; ++i) names->push_back("Name " + std::to_string(i) + std::string(rng() % 9 == 0 ? rng() % 40 : 0, 'x'));
        QListView plain;
        ListBoxView ours(nullptr);
        // Both are handled through the base class pointer, so the same calls reach either view.
        QListView* const views[] = {&plain, &ours};
        // One window at a time is active, and keys and selection colours depend on it. The views
        // therefore take turns, and each is activated before its action.
        const auto focus = [](QListView* v) {
            QApplication::setActiveWindow(v);
            v->setFocus();
            QCoreApplication::processEvents();
        };
        for (QListView* v : views) {
            // The view is the parent of its model, and below of its delegate, and deletes them.
            // Qt's setModel and setItemDelegate do not take ownership.
            auto* model = new ListBoxModel(v);
            v->setModel(model);
            v->setUniformItemSizes(true);   // as the dialogs' lists
            v->setSelectionMode(mode);
            v->setItemDelegate(new WidestRowDelegate(v));
            model->Show(*names);
            v->resize(size);
            v->show();
            focus(v);
        }
        for (int step = 0; step < 30; ++step) {
            // The random values are drawn once per step, outside the loop over the views; drawing
            // them inside would give each view a different action.
            const unsigned action = rng() % 9;
            const Qt::Key key = keys[rng() % std::size(keys)];
            // One step in four holds Shift, and one in six of the rest Control, which makes an
            // eighth. The remaining five eighths use no modifier.
            const Qt::KeyboardModifiers modifiers =
                rng() % 4 == 0 ? Qt::ShiftModifier : (rng() % 6 == 0 ? Qt::ControlModifier : Qt::NoModifier);
            // Points may lie up to 19 pixels outside the starting size, so clicks beside the rows
            // occur too.
            const QPoint at(static_cast<int>(rng() % (size.width() + 20)), static_cast<int>(rng() % (size.height() + 20)));
            // Without rows the row is 0, since a remainder by zero is undefined. The cases that
            // use it check for rows once more.
            const int value = static_cast<int>(rng() % 400), row = rows ? static_cast<int>(rng() % rows) : 0;
            const auto hint = static_cast<QAbstractItemView::ScrollHint>(rng() % 4);
            const int wheel = rng() % 2 ? 120 : -120;
            for (QListView* v : views) {
                focus(v);
                // Two of the nine numbers press a key, so keys come up twice as often as any other
                // action.
                switch (action) {
                case 0:
                case 1: QTest::keyClick(v, key, modifiers); break;
                case 2: QTest::mouseClick(v->viewport(), Qt::LeftButton, modifiers, at); break;
                // The value may lie beyond the maximum, and the scroll bar then limits it to its
                // range.
                case 3: v->verticalScrollBar()->setValue(value); break;
                case 4: v->horizontalScrollBar()->setValue(value); break;
                case 5:
                    if (rows) v->scrollTo(v->model()->index(row, 0), hint);
                    break;
                case 6: {
                    QWheelEvent turn(QPointF(at), v->viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, wheel),
                                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(v->viewport(), &turn);
                    break;
                }
                case 7: v->resize(v->size() + QSize(0, 13)); break;
                default:
                    if (rows) v->setCurrentIndex(v->model()->index(row, 0));
                    break;
                }
                QCoreApplication::processEvents();
            }
            // An ASSERT in the test body ends the test at the first difference, because the steps
            // after it would start from unlike states.
            ASSERT_EQ(Seen(ours), Seen(plain)) << "round " << round << ", step " << step << ", action " << action;
        }
        // Each picture is taken while its own view has the focus, since an inactive view may paint
        // its selection in another colour.
        focus(&plain);
        const QImage plainShown = plain.viewport()->grab().toImage();
        focus(&ours);
        EXPECT_EQ(ours.viewport()->grab().toImage(), plainShown) << "round " << round;
    }
}

// The selection dialog over long lists, with a guess in the middle of each:
// its screenshot shows the rows around the selections.
TEST(QtListBoxView, ScreenshotOfTheSelectionDialogWithLongLists) {
    testsupport::TempDir dir;
    // Set before the dialog and the association lists exist, so that they work with the temporary
    // profile.
    SetProfilePath(dir.file("veltrane.INI"));
    std::string text = "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\r\n";
    // Numbers from 10000 to 12999 have the same length, so text order and number order agree. The
    // guesses below, Expense 12000 and Vendor 11500, are entries 2000 and 1500 of 3000, well away
    // from both ends.
    for (int i = 0; i < 3000; ++i) text += "ACCNT\tExpense " + std::to_string(10000 + i) + "\t" + std::to_string(i) + "\t0\tEXP\r\n";
    text += "!VEND\tNAME\r\n";
    for (int i = 0; i < 3000; ++i) text += "VEND\tVendor " + std::to_string(10000 + i) + "\r\n";
    testsupport::WriteFile(dir.file("export.iif"), text);
    CQuickBooksLists lists;
    lists.SetFileName(dir.file("export.iif"));
    ASSERT_TRUE(lists.Load());
    {
        // The block ends the life of these lists and of the dialog before the profile path is
        // changed below.
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        CSelectNameDlg dlg;
        dlg.SetQuickBooksLists(lists);
        dlg.SetGuesses("Vendor 11500", "Expense 12000");
        dlg.ShowExpenseOnly = 1;
        dlg.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        dlg.SetProgress(7, 20);
        qttest::ScriptedQtRunner runner;
        runner.Queue([&](qttest::DialogDriver& d) {
            QCoreApplication::processEvents();
            auto* vendors = d.As<QListView>(IDC_SN_PAYEE_LIST);
            auto* accounts = d.As<QListView>(IDC_SN_ACCOUNT_LIST);
            ASSERT_TRUE(vendors && accounts);
            // Goes through the caret's row to its text, so the check does not depend on how many
            // rows the dialog puts before the guess.
            EXPECT_EQ(qttest::ListText(*vendors, vendors->currentIndex().row()), "Vendor 11500");
            EXPECT_EQ(qttest::ListText(*accounts, accounts->currentIndex().row()), "Expense 12000");
            EXPECT_TRUE(ShownWhole(*vendors, vendors->currentIndex().row()));
            EXPECT_TRUE(ShownWhole(*accounts, accounts->currentIndex().row()));
            // The vendor list has the focus as the dialog opens, without any click from the
            // script.
            EXPECT_EQ(QApplication::focusWidget(), vendors);
            EXPECT_TRUE(d.Screenshot(qttest::ScreenshotPath("select_name_long_lists.png")));
            d.Click(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_TRUE(runner.problems.empty());
    }
    SetProfilePath(CString());
}

}  // namespace
