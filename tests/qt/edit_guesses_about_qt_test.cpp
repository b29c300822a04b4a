// Edit Best Guesses and the About box on real widgets, offscreen: removals
// by clicks, layout from the templates, labels that fit, and screenshots
// (written to <test program folder>/screenshots/ on every run).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <iostream>
#include <set>

#include "app/window/icons_draw.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_services.h"
#include "platform/profile.h"
#include "platform/textcodec.h"
#include "qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/about_dlg.h"
#include "ui/edit_guesses_dlg.h"
#include "ui/resources.h"

namespace {

using Dlg = CEditGuessesDlg;

// Writes the list out as "key --> value" lines in list order, the form the dialog's rows take, so
// a test can compare the data with what is shown. The strings keep the list's own bytes, while
// Rows returns decoded text.
std::vector<CString> Pairs(const CAssociationList& list) {
    std::vector<CString> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetKey(i) + " --> " + list.GetValue(i));
    return out;
}

QStringList Rows(const QListView& list) { return qttest::ListTexts(list); }

// Every control sits where its template puts it, converted from dialog units.
void ExpectTemplateGeometry(qttest::DialogDriver& d) {
    // The base units come from the font the dialog really uses, so the expected pixels follow the
    // font found on the machine.
    const DialogBaseUnits base = BaseUnitsOf(d.View().font());
    const auto& controls = d.Dialog().Template().controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& t = controls[i];
        // A horizontal unit is a quarter of base.x and a vertical one an eighth of base.y; adding
        // 2 or 4 before the division rounds to the nearest pixel. With base.x 6, x = 7 gives (42 +
        // 2) / 4 = 11 for an exact 10.5.
        const QRect want((t.x * base.x + 2) / 4, (t.y * base.y + 4) / 8, (t.cx * base.x + 2) / 4, (t.cy * base.y + 4) / 8);
        QWidget* w = d.WidgetAt(i);
        // A failed ASSERT leaves this helper alone; the calling script goes on and can still close
        // its dialog.
        ASSERT_NE(w, nullptr);
        if (t.kind == ControlKind::Icon)
            EXPECT_EQ(w->geometry(), QRect(want.topLeft(), QSize(32, 32))) << i;   // icons take their own size
        else
            EXPECT_EQ(w->geometry(), want) << i;
    }
    EXPECT_EQ(d.View().findChild<QWidget*>("client")->size(),
              QSize((d.Dialog().Template().cx * base.x + 2) / 4, (d.Dialog().Template().cy * base.y + 4) / 8));
}

// Counts exact pixel values, so two shades one step apart count as two. A picture that could not
// be loaded has no width or height and gives 0.
int DistinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Gives a test two filled lists and a runner that plays scripts against real dialogs. The script
// is queued first and Run or ShowAboutBox called after, since the script runs while the dialog is
// modal and has to close it for that call to return.
class QtEditGuesses : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::Application();
        RegisterProgramIcons();
        InstallProgramStrings();
        // The profile path is set before the lists are made and cleared after they are gone, so
        // both live entirely while it points into the temporary folder.
        SetProfilePath(dir.file("veltrane.INI"));
        accounts = std::make_unique<CAssociationList>("AutoAccount");
        payees = std::make_unique<CAssociationList>("AutoPayee");
        // The tests expect these back in capitals: "guess 1" with "Account 1" is read as GUESS 1
        // --> ACCOUNT 1.
        for (int i = 1; i <= 5; ++i) accounts->Add("guess " + std::to_string(i), "Account " + std::to_string(i), false);
        // \xE9 is the single Windows-1252 byte for a small e with an acute accent, so this payee
        // exercises the decoding on the way to the widget. The blank after it ends the hex escape.
        for (const char* p : {"office depot", "Caf\xE9 Rouge", "AMAZON MKTPLACE"}) payees->Add(p, "Vendor", false);
    }
    void TearDown() override {
        accounts.reset();
        payees.reset();
        SetProfilePath("");
    }
    int Run() {
        Dlg dlg;
        // The dialog works on the fixture's own lists, not on copies, which is why a script can
        // check them while the dialog is still open.
        dlg.SetLists(*accounts, *payees);
        const int result = dlg.DoModal();
        // The message is built when the check fails and not otherwise, so front() is not called on
        // an empty list.
        EXPECT_TRUE(runner.problems.empty()) << runner.problems.front();
        return result;
    }

    // Declared first and so destroyed last: the folder outlasts the lists and the runner.
    testsupport::TempDir dir;
    std::unique_ptr<CAssociationList> accounts, payees;
    qttest::ScriptedQtRunner runner;
};

TEST_F(QtEditGuesses, SelectedLinesAreRemovedByClicksAndTheRestKeepTheirOrder) {
    runner.Queue([&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(Dlg::IDC_ACCOUNT_GUESS_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Rows(*list), (QStringList{"GUESS 1 --> ACCOUNT 1", "GUESS 2 --> ACCOUNT 2", "GUESS 3 --> ACCOUNT 3",
                                            "GUESS 4 --> ACCOUNT 4", "GUESS 5 --> ACCOUNT 5"}));
        d.SelectRow(Dlg::IDC_ACCOUNT_GUESS_LIST, 0);
        // Control adds row 2 to the selection instead of replacing row 0. The gap between the
        // picks matters: once GUESS 1 is gone, row 2 holds GUESS 4, so removal by stale row
        // numbers would take the wrong line.
        d.SelectRow(Dlg::IDC_ACCOUNT_GUESS_LIST, 2, Qt::ControlModifier);
        d.Click(Dlg::IDC_REMOVE_ACCOUNT_GUESSES);
        EXPECT_EQ(Pairs(*accounts), (std::vector<CString>{"GUESS 2 --> ACCOUNT 2", "GUESS 4 --> ACCOUNT 4",
                                                          "GUESS 5 --> ACCOUNT 5"}));
        EXPECT_EQ(Rows(*list), (QStringList{"GUESS 2 --> ACCOUNT 2", "GUESS 4 --> ACCOUNT 4", "GUESS 5 --> ACCOUNT 5"}));
        // GUESS 2 has moved up into row 0, which was selected. It must not take over the
        // selection, or another click on Remove would take it too.
        EXPECT_TRUE(qttest::SelectedRows(*list).empty());

        // A Windows-1252 payee shows decoded; removing it by its line
        // removes exactly that association.
        auto* payeeList = d.As<QListView>(Dlg::IDC_PAYEE_GUESS_LIST);
        ASSERT_EQ(payeeList->model()->rowCount(), 3);
        // The accented letter stays small while the letters around it become capitals. C3 A9 is
        // the UTF-8 form of the byte E9 stored in the list.
        EXPECT_EQ(qttest::ListText(*payeeList, 1), QString::fromUtf8("CAF\xC3\xA9 ROUGE --> VENDOR"));
        d.SelectRow(Dlg::IDC_PAYEE_GUESS_LIST, 1);
        d.Click(Dlg::IDC_REMOVE_PAYEE_GUESSES);
        EXPECT_EQ(Pairs(*payees), (std::vector<CString>{"OFFICE DEPOT --> VENDOR", "AMAZON MKTPLACE --> VENDOR"}));
        EXPECT_EQ(payeeList->model()->rowCount(), 2);
        d.Click(IDOK);
    });
    EXPECT_EQ(Run(), IDOK);
}

TEST_F(QtEditGuesses, RemoveAllAsksInARealMessageBoxAndEscapeKeepsRemovals) {
    CQtMessageBoxService boxes;
    // boxes is local to this test, so the service in place before is kept here and set again once
    // Run has returned.
    IMessageBoxService* const previous = GetMessageBoxService();
    SetMessageBoxService(&boxes);
    CHelpRecorder help;
    SetAppTitle("veltrane");
    std::vector<QString> seen;
    // The hook reads this through a reference, so the script sets it before the click that opens a
    // box. A value other than IDYES presses No.
    int answer = 0;
    boxes.shownHook = [&](QMessageBox& box) {
        seen.push_back(box.text());
        EXPECT_EQ(box.windowTitle(), "veltrane");
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        ASSERT_NE(box.button(QMessageBox::Yes), nullptr);
        ASSERT_NE(box.button(QMessageBox::No), nullptr);
        // The box is made active before the key is sent; if none of its children has the focus,
        // the box itself gets the key.
        QApplication::setActiveWindow(&box);
        QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_F1);   // help while the box is up
        QTest::mouseClick(box.button(answer == IDYES ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    };
    runner.Queue([&](qttest::DialogDriver& d) {
        // No comes first, while there are three payees to keep; after a Yes the refusal would have
        // nothing left to protect.
        answer = IDNO;
        d.Click(Dlg::IDC_REMOVE_ALL_PAYEE_GUESSES);
        EXPECT_EQ(payees->GetCount(), 3);
        answer = IDYES;
        d.Click(Dlg::IDC_REMOVE_ALL_PAYEE_GUESSES);
        EXPECT_EQ(payees->GetCount(), 0);
        EXPECT_EQ(d.As<QListView>(Dlg::IDC_PAYEE_GUESS_LIST)->model()->rowCount(), 0);
        EXPECT_EQ(d.As<QListView>(Dlg::IDC_ACCOUNT_GUESS_LIST)->model()->rowCount(), 5);
        // Escape ends the dialog with IDCANCEL, yet the count is still 0 after Run: cancelling
        // does not bring removed lines back.
        d.Key(Qt::Key_Escape);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    SetMessageBoxService(previous);
    EXPECT_EQ(payees->GetCount(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Are you sure you want to remove all payee mappings?\n\n(Press F1 for Help.)");
    // Without a main window F1 asks the platform for the box's own topic.
    ASSERT_EQ(help.requests.size(), 2u);
    EXPECT_EQ(help.requests[0].data, 2001ul);
    EXPECT_EQ(help.requests[0].command, static_cast<unsigned>(HELP_CONTEXT));
}

TEST_F(QtEditGuesses, GeometryFollowsTheTemplateAndEveryLabelFits) {
    runner.Queue([&](qttest::DialogDriver& d) {
        EXPECT_EQ(d.View().windowTitle(), "Edit Best Guesses");
        ExpectTemplateGeometry(d);
        qttest::ExpectLayoutFits(d);
        // Extended selection is what lets a Control click add a row, as the removal test does.
        EXPECT_EQ(d.As<QListView>(Dlg::IDC_ACCOUNT_GUESS_LIST)->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_TRUE(d.As<QPushButton>(IDOK)->isDefault());
        d.Click(IDOK);
    });
    Run();
}

TEST_F(QtEditGuesses, ScreenshotsOfBothDialogs) {
    const std::string editPath = qttest::ScreenshotPath("edit_guesses.png");
    const std::string aboutPath = qttest::ScreenshotPath("about.png");
    // A picture left by an earlier run could otherwise be read back below and pass for a new one.
    QFile::remove(QString::fromStdString(editPath));
    QFile::remove(QString::fromStdString(aboutPath));
    // In device pixels: QT_SCALE_FACTOR 1.5 makes a picture half as large again.
    auto deviceSize = [](const QWidget& w) { return (QSizeF(w.size()) * w.devicePixelRatioF()).toSize(); };
    // Filled inside the scripts, where the open dialog's view is at hand, and compared with the
    // files after both dialogs have closed.
    QSize editSize, aboutSize;
    runner.Queue([&](qttest::DialogDriver& d) {
        d.SelectRow(Dlg::IDC_ACCOUNT_GUESS_LIST, 1);
        EXPECT_TRUE(d.Screenshot(editPath));
        editSize = deviceSize(d.View());
        d.Click(IDOK);
    });
    Run();
    // Queued after Run has returned, so this script meets the About box and not the first dialog.
    runner.Queue([&](qttest::DialogDriver& d) {
        EXPECT_TRUE(d.Screenshot(aboutPath));
        aboutSize = deviceSize(d.View());
        d.Click(IDOK);
    });
    ShowAboutBox();
    EXPECT_TRUE(runner.problems.empty());
    QImage edit(QString::fromStdString(editPath)), about(QString::fromStdString(aboutPath));
    EXPECT_EQ(edit.size(), editSize);
    EXPECT_EQ(about.size(), aboutSize);
    // Not a blank grab: text, frames and the selection give many colours.
    EXPECT_GT(DistinctColours(edit), 8);
    EXPECT_GT(DistinctColours(about), 8);
    std::cout << "screenshots: " << editPath << " " << aboutPath << "\n";
}

// Takes over the set-up for its icons and strings; the lists are filled too, but the About tests
// do not use them.
class QtAbout : public QtEditGuesses {};

// The columns of a widget's picture that hold ink: first and last, or -1.
std::pair<int, int> InkColumns(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    // The top left pixel stands for the background, so the text has to leave that corner free.
    const QRgb background = image.pixel(0, 0);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                // Columns are visited from left to right: first is set once, last moves on with
                // each inked column. Ink in columns 12 to 40 returns {12, 40}, a blank picture
                // {-1, -1}.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Centred texts are centred on what they show, also the title that the
// template pads with blanks, whatever the font size of the dialog.
TEST_F(QtAbout, CentredTextsAreCentredAtEveryFontSize) {
    for (int points : {8, 10, 12, 14}) {
        DialogTemplate tpl = AboutTemplate();
        tpl.pointSize = points;
        CDialog about(tpl);
        // Counts the labels measured, so a filter that matches nothing or a script that stops
        // early cannot pass unnoticed.
        int checked = 0;
        runner.Queue([&](qttest::DialogDriver& d) {
            for (size_t i = 0; i < tpl.controls.size(); ++i) {
                // The low five bits of a static control's style hold its type; the mask drops the
                // other flags before the comparison.
                if (tpl.controls[i].kind != ControlKind::Static || (tpl.controls[i].style & 0x1F) != SS_CENTER) continue;
                auto* label = qobject_cast<QLabel*>(d.WidgetAt(i));
                ASSERT_NE(label, nullptr);
                const auto [first, last] = InkColumns(*label);
                ASSERT_GE(first, 0) << "no text drawn: " << tpl.controls[i].text;
                // last is a column index, hence the - 1: in a label 100 wide with ink from 20 to
                // 77, left is 20 and right is 22.
                const int left = first, right = label->width() - 1 - last;
                // Centred, the ink's margins differ only by the bearings of the
                // first and the last glyph that is drawn.
                const QString shown = QString::fromStdString(tpl.controls[i].text).trimmed();
                const QFontMetrics metrics = label->fontMetrics();
                // Centring works on the text's advance width; the ink starts leftBearing after its
                // left edge and ends rightBearing before its right edge. Bearings of 1 and -1
                // therefore predict left - right = 2.
                const int bearings = metrics.leftBearing(shown.front()) - metrics.rightBearing(shown.back());
                EXPECT_LE(std::abs(left - right - bearings), 2)
                    << points << " pt: " << tpl.controls[i].text << ": " << left << " px left, " << right
                    << " px right";
                ++checked;
            }
            d.Click(IDOK);
        });
        about.DoModal();
        EXPECT_EQ(checked, 3);
    }
    EXPECT_TRUE(runner.problems.empty());
}

TEST_F(QtAbout, ShowsBothAddressesReadOnlyTheIconAndClosesOnOk) {
    CHelpRecorder help;
    runner.Queue([&](qttest::DialogDriver& d) {
        EXPECT_EQ(d.View().windowTitle(), QStringLiteral("About Veltrane") + QString(19, ' '));
        auto* web = d.As<QLineEdit>(CAboutDlg::IDC_WEB_ADDRESS);
        auto* feedback = d.As<QLineEdit>(CAboutDlg::IDC_FEEDBACK_ADDRESS);
        ASSERT_NE(web, nullptr);
        ASSERT_NE(feedback, nullptr);
        EXPECT_EQ(web->text(), QString::fromStdString(LoadStringResource(IDS_WEB_ADDRESS)));
        EXPECT_EQ(feedback->text(), QString::fromStdString(LoadStringResource(IDS_FEEDBACK_ADDRESS)));
        EXPECT_TRUE(web->isReadOnly());
        EXPECT_TRUE(feedback->isReadOnly());
        // The mask leaves the vertical alignment flags out of the comparison.
        EXPECT_EQ(web->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // Typing into a read-only field changes nothing.
        d.TypeText(CAboutDlg::IDC_WEB_ADDRESS, "x");
        // Asks the dialog's control rather than the widget, so a change that had reached the
        // program's side would show.
        EXPECT_EQ(d.Dialog().Item<CEdit>(CAboutDlg::IDC_WEB_ADDRESS).GetWindowText(), LoadStringResource(IDS_WEB_ADDRESS));
        auto* icon = qobject_cast<QLabel*>(d.WidgetAt(0));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        ExpectTemplateGeometry(d);
        qttest::ExpectLayoutFits(d);
        d.Key(Qt::Key_F1);
        d.Click(IDOK);
    });
    ShowAboutBox();
    EXPECT_TRUE(runner.problems.empty());
    ASSERT_EQ(help.requests.size(), 1u);
    // Compares the low 16 bits of the request's data and ignores what stands above them.
    EXPECT_EQ(help.requests[0].data & 0xFFFF, 100ul);
}

}  // namespace
