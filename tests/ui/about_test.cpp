// The About box, opened the way the main window opens it.
#include "ui/about_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "ui/resources.h"

namespace {

// Stands in for the program's main window: it owns ownerless dialogs and
// keeps the low 16 bits of a help context.
class MainWindow : public CDialog {
public:
    // Registers itself for as long as it lives, and the destructor takes the registration back so
    // that no pointer to a dead window remains. A test has to create it before it opens the box.
    MainWindow() : CDialog(DialogTemplate{}) { SetMainWindow(this); }
    ~MainWindow() override { SetMainWindow(nullptr); }
    // Masks contexts only: 0x20064 becomes 0x64, which is topic 100. The data of other commands
    // passes unchanged.
    void WinHelp(unsigned long data, unsigned command) override {
        CDialog::WinHelp(command == HELP_CONTEXT ? (data & 0xFFFF) : data, command);
    }
};

// Finds a label by its vertical position in the template, exact match and first hit. "(none)"
// marks a position without a label.
CString StaticTextAt(const CDialog& d, int y) {
    for (const CWndControl* c : d.ControlsInOrder())
        if (c->Kind() == ControlKind::Static && c->Template().y == y) return c->GetWindowText();
    return "(none)";
}

TEST(AboutBox, ShowsTitleVersionAndBothAddresses) {
    InstallProgramStrings();
    CScriptedRunner runner;
    MainWindow main;
    // Runs inside ShowAboutBox, while the window captured by reference is alive.
    runner.Queue([&main](CDialog& d) {
        EXPECT_EQ(d.GetParent(), &main);
        // The 19 trailing blanks are part of the caption and of the title line.
        EXPECT_EQ(d.Template().caption, "About Veltrane" + CString(19, ' '));
        EXPECT_EQ(StaticTextAt(d, 10), "Pelorin - Veltrane " + ProgramStrings().at(IDS_VERSION) + CString(19, ' '));
        EXPECT_FALSE(StaticTextAt(d, 25).empty());
        EXPECT_EQ(d.GetDlgItem(CAboutDlg::IDC_WEB_ADDRESS)->GetWindowText(), ProgramStrings().at(IDS_WEB_ADDRESS));
        EXPECT_EQ(d.GetDlgItem(CAboutDlg::IDC_FEEDBACK_ADDRESS)->GetWindowText(),
                  ProgramStrings().at(IDS_FEEDBACK_ADDRESS));
        // The addresses can be copied, not changed.
        d.UserType(CAboutDlg::IDC_WEB_ADDRESS, "changed");
        EXPECT_EQ(d.GetDlgItem(CAboutDlg::IDC_WEB_ADDRESS)->GetWindowText(), ProgramStrings().at(IDS_WEB_ADDRESS));
        d.UserClick(IDOK);
    });
    ShowAboutBox();
    EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_ABOUTBOX});
    EXPECT_TRUE(runner.problems.empty());
}

TEST(AboutBox, ClosesWithOkEnterEscapeAndTheCloseBox) {
    InstallProgramStrings();
    const std::function<void(CDialog&)> closers[] = {
        [](CDialog& d) { d.UserClick(IDOK); },
        [](CDialog& d) { d.UserEnter(); },
        [](CDialog& d) { d.UserEscape(); },
        [](CDialog& d) { d.UserSysMenu(0xF060); },
    };
    CScriptedRunner runner;
    MainWindow main;
    // One script is queued for each opening, in order, so every closer gets a box of its own.
    for (const auto& close : closers) runner.Queue(close);
    for (size_t i = 0; i < std::size(closers); ++i) ShowAboutBox();
    EXPECT_EQ(runner.opened.size(), std::size(closers));
    EXPECT_TRUE(runner.problems.empty());
}

TEST(AboutBox, F1OpensTopic100) {
    InstallProgramStrings();
    CScriptedRunner runner;
    CHelpRecorder help;
    MainWindow main;
    // Help leaves the box open; Escape is needed to let ShowAboutBox return.
    runner.Queue([](CDialog& d) {
        d.UserHelp();
        d.UserEscape();
    });
    ShowAboutBox();
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].command, HELP_CONTEXT);
    // The recorder sees the plain topic because the main window has stripped the high bits.
    EXPECT_EQ(help.requests[0].data, 100u);
}

}  // namespace
