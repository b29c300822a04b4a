// The Qt message boxes, file dialogs and help window, driven on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "dialogs/qt/qt_services.h"
#include "platform/files.h"
#include "qt/qt_test_support.h"
#include "test_support.h"

namespace {

// ---- message boxes -------------------------------------------------------------

struct BoxCase {
    // The styles add up: 52 is 48 + 4, the warning icon of 48 with Yes and No in place of OK, and
    // 36 is 32 + 4, the question icon with the same two buttons.
    unsigned style;
    QMessageBox::Icon icon;
    bool yesNo;
    QMessageBox::StandardButton press;   // NoButton: Escape
    int result;
};

// Each case opens a real box and answers it from inside the shown hook, so one call of Show covers
// both directions: what the style puts on screen and what the chosen button returns.
TEST(QtMessageBox, StyleChoosesIconButtonsAndAnswer) {
    qttest::Application();
    SetAppTitle("veltrane");
    const BoxCase cases[] = {
        {48, QMessageBox::Warning, false, QMessageBox::Ok, IDOK},
        {64, QMessageBox::Information, false, QMessageBox::Ok, IDOK},
        {64, QMessageBox::Information, false, QMessageBox::NoButton, IDOK},
        {36, QMessageBox::Question, true, QMessageBox::Yes, IDYES},
        {36, QMessageBox::Question, true, QMessageBox::No, IDNO},
        {52, QMessageBox::Warning, true, QMessageBox::Yes, IDYES},
        {52, QMessageBox::Warning, true, QMessageBox::NoButton, IDNO},   // Escape is the cautious No
    };
    for (const BoxCase& c : cases) {
        CQtMessageBoxService service;
        // The expectations in the hook count for nothing if the hook is not called, so the flag
        // proves that it ran for this case.
        bool checked = false;
        // The hook runs while Show is waiting for an answer. It has to end the box itself, by key
        // or click, or Show would not return.
        service.shownHook = [&](QMessageBox& box) {
            checked = true;
            EXPECT_EQ(box.windowTitle(), "veltrane");
            EXPECT_EQ(box.icon(), c.icon) << c.style;
            // Yes and No must come together and exclude OK. With style 64 the first two lookups
            // give null and OK exists; with 36 it is the other way round.
            EXPECT_EQ(box.button(QMessageBox::Yes) != nullptr, c.yesNo) << c.style;
            EXPECT_EQ(box.button(QMessageBox::No) != nullptr, c.yesNo) << c.style;
            EXPECT_EQ(box.button(QMessageBox::Ok) != nullptr, !c.yesNo) << c.style;
            QApplication::setActiveWindow(&box);
            if (c.press == QMessageBox::NoButton)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                QTest::mouseClick(box.button(c.press), Qt::LeftButton);
        };
        EXPECT_EQ(service.Show({0, "Question?", c.style, 2001}), c.result) << c.style;
        EXPECT_TRUE(checked);
    }
}

TEST(QtMessageBox, TextIsShownAsPlainTextDecodedFromItsBytes) {
    qttest::Application();
    CQtMessageBoxService service;
    QString shown;
    // Starts as a value other than the expected one, so that the check below cannot pass unless
    // the hook has read the box.
    Qt::TextFormat format = Qt::AutoText;
    service.shownHook = [&](QMessageBox& box) {
        shown = box.text();
        format = box.textFormat();
        box.button(QMessageBox::Ok)->click();
    };
    // The byte E9 is é in the Windows Latin code page but is not valid UTF-8 here. Reading the
    // text as UTF-8 would damage the name, while the right decoding gives the two UTF-8 bytes C3
    // A9 expected below.
    service.Show({0, "Could not open <b>R\xE9sum\xE9</b>.iif", MB_ICONEXCLAMATION, 0});
    EXPECT_EQ(shown, QString::fromUtf8("Could not open <b>R\xC3\xA9sum\xC3\xA9</b>.iif"));
    // The text comes back with its tags whatever the format is, so the comparison above does not
    // show that they are displayed literally. The format does: under AutoText the <b> could be
    // taken for markup.
    EXPECT_EQ(format, Qt::PlainText);
}

// Stands in for the main window and notes each help request as data and command, in order of
// arrival, without opening any help.
class RecordingMain : public CDialog {
public:
    RecordingMain() : CDialog(DialogTemplate{}) {}
    void WinHelp(unsigned long data, unsigned command) override { asked.push_back({data, command}); }
    std::vector<std::pair<unsigned long, unsigned>> asked;
};

TEST(QtMessageBox, F1GoesToTheMainWindowWithThePromptOffset) {
    qttest::Application();
    RecordingMain main;
    // The main window is registered globally while the object is a local of this test. It must be
    // taken out again before the test ends, or the pointer would outlive the object.
    SetMainWindow(&main);
    CQtMessageBoxService service;
    service.shownHook = [&](QMessageBox& box) {
        QApplication::setActiveWindow(&box);
        QTest::keyClick(box.button(QMessageBox::Yes), Qt::Key_F1);   // the focus may be on any button
        // F1 must leave the box open, so the box still needs an answer. No makes Show return IDNO,
        // which also shows that asking for help did not answer the prompt.
        box.button(QMessageBox::No)->click();
    };
    EXPECT_EQ(service.Show({57678, "Overwrite?", 52, 2001}), IDNO);
    // Reset before the assertion below, because a failing ASSERT leaves the test at once and would
    // skip it.
    SetMainWindow(nullptr);
    ASSERT_EQ(main.asked.size(), 1u);
    // The box's context number reaches the main window raised by 0x30000: 196608 + 2001 = 198609.
    EXPECT_EQ(main.asked[0].first, 0x30000ul + 2001);
    EXPECT_EQ(main.asked[0].second, static_cast<unsigned>(HELP_CONTEXT));
    // A box without a context offers the contents.
    SetMainWindow(&main);
    // With context 0 the offset is not applied; the command changes from HELP_CONTEXT to
    // HELP_CONTENTS. The request lands behind the one from F1, hence the look at the last entry.
    ShowMessageBoxHelp(0);
    SetMainWindow(nullptr);
    EXPECT_EQ(main.asked.back().second, static_cast<unsigned>(HELP_CONTENTS));
}

// ---- file dialogs ------------------------------------------------------------------

TEST(QtFileDialog, WindowsFiltersBecomeQtNameFilters) {
    // The input alternates description and patterns, split by bars. Semicolons between patterns
    // become blanks, and the patterns are added in parentheses unless the description already ends
    // with them. So "Lists" with "*.iif;*.txt" becomes "Lists (*.iif *.txt)", while "All Files
    // (*.*)" stays as it is. A missing end mark loses nothing, and empty input gives an empty
    // list.
    const std::pair<const char*, QStringList> cases[] = {
        {"QuickBooks Files (*.iif)|*.iif||", {"QuickBooks Files (*.iif)"}},
        {"Quicken Files (*.qif)|*.qif||", {"Quicken Files (*.qif)"}},
        {"Lists|*.iif;*.txt|All Files (*.*)|*.*||", {"Lists (*.iif *.txt)", "All Files (*.*)"}},
        {"Odd (*.x)|*.y||", {"Odd (*.x) (*.y)"}},   // Qt reads the last parentheses: the real patterns
        {"No end|*.abc", {"No end (*.abc)"}},
        {"", {}},
        {"||", {}},
    };
    for (const auto& [windows, qt] : cases) EXPECT_EQ(QtNameFilters(windows), qt) << windows;
}

// Runs the real file dialog against a temporary folder. A test first sets the hook, usually
// through TypeAndAccept, and then calls Run, which blocks until the hook has accepted or rejected
// the dialog.
class QtFileDialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::Application();
        // The one file present at the start. The tests use it as the file that can be opened and
        // as the one a save would overwrite.
        testsupport::WriteFile(dir.file("book.iif"), "!ACCNT\n");
    }
    // Types a name into the dialog and presses Enter; a box the dialog asks
    // (overwrite, not found) is answered with the given button.
    void TypeAndAccept(const QString& name, QMessageBox::StandardButton answer = QMessageBox::NoButton) {
        // Name and answer are captured by value because the hook runs later, inside Run, when the
        // arguments of TypeAndAccept are gone.
        service.shownHook = [this, name, answer](QFileDialog& dialog) {
            startDirectory = dialog.directory().absolutePath();
            // This is the object name of the line edit in Qt's own file dialog. A native dialog of
            // the platform would have no such child, and the assertion below would report it.
            auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(name);
            // Queued before Enter is pressed: a message box runs its own event loop inside that
            // key press, so code after it could not answer the box. The timer fires within that
            // loop. Tying it to the dialog drops it if the dialog is destroyed first.
            QTimer::singleShot(0, &dialog, [answer, this] {
                // The cast gives null when the active modal widget is the file dialog itself or
                // there is none, which counts as not having been asked.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                asked = box != nullptr;
                if (box) (answer == QMessageBox::NoButton ? box->button(QMessageBox::Ok) : box->button(answer))->click();
            });
            QApplication::setActiveWindow(&dialog);
            QTest::keyClick(edit, Qt::Key_Return);
            // Still visible means that Enter did not accept the name, because the file is missing
            // or overwriting was declined. The dialog is then cancelled so that Run returns false
            // instead of waiting on.
            if (dialog.isVisible()) {
                stayedOpen = true;
                dialog.reject();
            }
        };
    }
    testsupport::TempDir dir;
    CQtFileDialogService service;
    QString startDirectory;
    // Neither flag is cleared by TypeAndAccept: stayedOpen is just ever set to true, and asked is
    // written when the timer fires. A test that runs the dialog again resets what it is going to
    // check.
    bool asked = false, stayedOpen = false;
};

TEST_F(QtFileDialogRun, OpenAddsTheDefaultExtensionAndStartsInTheGivenFolder) {
    FileDialogRequest request{true, "iif", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "QuickBooks Files (*.iif)|*.iif||",
                              dir.path()};
    // Typed without an extension: "book" has to become "book.iif", the file made in SetUp, for the
    // must-exist flag to be satisfied.
    TypeAndAccept("book");
    CString chosen;
    ASSERT_TRUE(service.Run(request, chosen));
    EXPECT_EQ(chosen, dir.file("book.iif"));
    EXPECT_EQ(startDirectory.toStdString(), dir.path());
    EXPECT_FALSE(asked);
}

TEST_F(QtFileDialogRun, OpenRefusesAFileThatDoesNotExist) {
    FileDialogRequest request{true, "iif", "", OFN_FILEMUSTEXIST, "QuickBooks Files (*.iif)|*.iif||", dir.path()};
    TypeAndAccept("missing");
    // Filled beforehand to show that a run without a choice leaves the caller's string alone.
    CString chosen = "unchanged";
    EXPECT_FALSE(service.Run(request, chosen));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(chosen, "unchanged");
}

TEST_F(QtFileDialogRun, SaveAsksBeforeOverwritingAndHonoursTheAnswer) {
    FileDialogRequest request{false, "iif", "", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "QuickBooks Files (*.iif)|*.iif||",
                              dir.path()};
    CString chosen;
    // Answering No closes the question but not the file dialog, so stayedOpen is set and the
    // hook's reject makes Run return false.
    TypeAndAccept("book", QMessageBox::No);
    EXPECT_FALSE(service.Run(request, chosen));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stayedOpen);

    asked = stayedOpen = false;
    TypeAndAccept("book", QMessageBox::Yes);
    ASSERT_TRUE(service.Run(request, chosen));
    EXPECT_TRUE(asked);
    EXPECT_EQ(chosen, dir.file("book.iif"));

    // A new name is not asked about and gets the extension.
    asked = false;
    // Run returns a path and the test writes no file there, so "fresh" and "fresh.txt" are both
    // new names and raise no question.
    TypeAndAccept("fresh");
    ASSERT_TRUE(service.Run(request, chosen));
    EXPECT_FALSE(asked);
    EXPECT_EQ(chosen, dir.file("fresh.iif"));
    // A name with an extension of its own keeps it.
    TypeAndAccept("fresh.txt");
    ASSERT_TRUE(service.Run(request, chosen));
    EXPECT_EQ(chosen, dir.file("fresh.txt"));
}

TEST_F(QtFileDialogRun, SaveWithoutThePromptFlagOverwritesSilently) {
    // Differs from the request in the test above by the missing OFN_OVERWRITEPROMPT. The same
    // existing book.iif must now be accepted without a box.
    FileDialogRequest request{false, "iif", "", OFN_HIDEREADONLY, "QuickBooks Files (*.iif)|*.iif||", dir.path()};
    TypeAndAccept("book");
    CString chosen;
    ASSERT_TRUE(service.Run(request, chosen));
    EXPECT_FALSE(asked);
    EXPECT_EQ(chosen, dir.file("book.iif"));
}

// Files from banks and other systems often have upper-case extensions: the
// patterns match them as they would on Windows.
TEST_F(QtFileDialogRun, PatternsMatchNamesOfEitherCase) {
    // With book.iif from SetUp the folder holds four files. Two match the patterns when case is
    // ignored; notes.txt and book.iif must be filtered out.
    for (const char* name : {"STATEMENT.QFX", "march.Csv", "notes.txt"}) testsupport::WriteFile(dir.file(name), "x");
    QStringList shown;
    service.shownHook = [&shown](QFileDialog& dialog) {
        auto* view = dialog.findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background; the filtered rows settle after it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; }, 5000));
        // Two rows may be there before the filter has removed the others, so reaching the count is
        // not enough to read the list.
        QTest::qWait(100);
        // Rows are counted below the view's root index, which is the folder shown; the model's top
        // level is not that folder.
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog.reject();
    };
    CString chosen;
    EXPECT_FALSE(service.Run({true, "qif", "", OFN_FILEMUSTEXIST,
                              "Statement Files (*.qif *.qfx *.ofx *.csv)|*.qif;*.qfx;*.ofx;*.csv||", dir.path()},
                             chosen));
    // Sorting makes the check independent of the order in the view. It compares by character code,
    // so the capital S comes before the small m.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"STATEMENT.QFX", "march.Csv"}));
}

TEST_F(QtFileDialogRun, CancelChoosesNothing) {
    service.shownHook = [](QFileDialog& dialog) { dialog.reject(); };
    CString chosen;
    EXPECT_FALSE(service.Run({true, "qif", "", OFN_FILEMUSTEXIST, "Quicken Files (*.qif)|*.qif||", dir.path()}, chosen));
    EXPECT_TRUE(chosen.empty());
}

// ---- help window ----------------------------------------------------------------------

class QtHelp : public ::testing::Test {
protected:
    void SetUp() override { qttest::Application(); }
    // Builds a request for one topic by its number in the fixture's help file.
    HelpRequest Context(unsigned long topic) const { return {file, HELP_CONTEXT, topic}; }
    CString file = testsupport::HandFixture("help/topics.hlp");
    CQtHelpService help;
};

TEST_F(QtHelp, ShowsOneTopicAtATimeInOneReusedWindow) {
    ASSERT_TRUE(help.Show(Context(102)));
    // Kept for the whole test: the second topic must appear in this same window, and the pointer
    // is used again after HELP_QUIT, which therefore has to hide the window rather than delete it.
    QWidget* window = help.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(help.Browser()->toPlainText().contains("Choose the export file first."));
    EXPECT_FALSE(help.Browser()->toPlainText().contains("Messages"));

    ASSERT_TRUE(help.Show(Context(2001)));
    EXPECT_EQ(help.Window(), window);
    // The ampersand and the greater-than sign must come through as characters, not be lost as
    // markup, and the accented letter must be decoded properly.
    EXPECT_TRUE(help.Browser()->toPlainText().contains(QString::fromUtf8("Caf\xC3\xA9 & more > text")));

    ASSERT_TRUE(help.Show({file, HELP_FINDER, 0}));
    EXPECT_EQ(help.CurrentSection(), "contents");
    ASSERT_TRUE(help.Show({file, HELP_CONTENTS, 0}));
    EXPECT_EQ(help.CurrentSection(), "contents");

    // An unknown topic or file fails and leaves the page as it was.
    EXPECT_FALSE(help.Show(Context(5)));
    EXPECT_FALSE(help.Show({testsupport::HandFixture("help/absent.hlp"), HELP_CONTEXT, 102}));
    EXPECT_EQ(help.CurrentSection(), "contents");

    EXPECT_TRUE(help.Show({file, HELP_QUIT, 0}));
    EXPECT_FALSE(window->isVisible());
}

// Follows one history: contents, topic-102, topic-2001, then back the same way until nothing is
// left.
TEST_F(QtHelp, LinksBetweenTopicsAreFollowedAndBackReturns) {
    ASSERT_TRUE(help.Show({file, HELP_CONTENTS, 0}));
    QTextBrowser* browser = help.Browser();
    QApplication::setActiveWindow(help.Window());
    browser->setFocus();
    // Tab to the first link and press Enter, as a user without a mouse does.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_EQ(help.CurrentSection(), "topic-102");
    EXPECT_TRUE(browser->toPlainText().contains("Choose the export file first."));
    EXPECT_TRUE(help.FollowLink(QUrl("#topic-2001")));
    EXPECT_EQ(help.CurrentSection(), "topic-2001");
    // A failed link must add nothing to the history. Otherwise the first Back below would return
    // to topic-2001 instead of topic-102.
    EXPECT_FALSE(help.FollowLink(QUrl("#topic-404")));
    EXPECT_EQ(help.CurrentSection(), "topic-2001");
    EXPECT_TRUE(help.Back());
    EXPECT_EQ(help.CurrentSection(), "topic-102");
    EXPECT_TRUE(help.Back());
    EXPECT_EQ(help.CurrentSection(), "contents");
    EXPECT_FALSE(help.Back());
    help.Show({file, HELP_QUIT, 0});
}

TEST_F(QtHelp, AFailedStartShowsTheFrameworksMessage) {
    // Has to exist before the failing call, since the message that call raises is looked up in its
    // list.
    CMessageBoxRecorder boxes;
    IHelpService* previous = GetHelpService();
    SetHelpService(&help);
    // A copy, so it keeps the old path while the setting is changed twice below.
    const CString previousFile = GetHelpFilePath();
    SetHelpFilePath(testsupport::HandFixture("help/absent.hlp"));
    EXPECT_FALSE(::WinHelp(102, HELP_CONTEXT));
    SetHelpFilePath(file);
    // The same call with a good file must succeed without a message. The count of one box below
    // covers both calls.
    EXPECT_TRUE(::WinHelp(102, HELP_CONTEXT));
    SetHelpFilePath(previousFile);
    // The service set above is a member of this fixture, so the previous one goes back before the
    // assertions, which might leave the test early.
    SetHelpService(previous);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Failed to launch help.");
    help.Show({file, HELP_QUIT, 0});
}

// Help stays usable while a modal dialog is open: dialogs block only their owner.
TEST_F(QtHelp, TheHelpWindowIsNotBlockedByAnOpenDialog) {
    qttest::ScriptedQtRunner runner;
    DialogTemplate tpl;
    tpl.resourceId = 77;
    tpl.cx = 100;
    tpl.cy = 40;
    tpl.style = WS_CAPTION | WS_SYSMENU;
    tpl.controls = {{IDOK, ControlKind::PushButton, "OK", 5, 20, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
    CDialog dialog(tpl);
    // Queued first because DoModal does not return until the dialog ends; the steps run while it
    // is open, and the click on OK at their end lets it finish.
    runner.Queue([&](qttest::DialogDriver& d) {
        ASSERT_TRUE(help.Show(Context(102)));
        EXPECT_TRUE(d.View().isModal());
        // isModal is also true for a dialog that blocks the whole application. The window modality
        // tells the two apart: WindowModal blocks the windows it belongs to and leaves the help
        // window free.
        EXPECT_EQ(d.View().windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), &d.View());
        // A click that goes the window system's way, where blocked windows lose it.
        auto* contents = help.Window()->findChild<QPushButton*>("helpContents");
        ASSERT_NE(contents, nullptr);
        QWindow* window = help.Window()->windowHandle();
        ASSERT_NE(window, nullptr);
        // The click goes to the window rather than to the button, so the button's centre has to be
        // given in the window's coordinates.
        const QPoint at = contents->mapTo(help.Window(), contents->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        // The section was topic 102 before, so contents shows that the click arrived while the
        // dialog was still open.
        EXPECT_EQ(help.CurrentSection(), "contents");
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    help.Show({file, HELP_QUIT, 0});
}

}  // namespace
