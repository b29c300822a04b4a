// Both front ends on the same files: the window's path (the Convert command
// with a scripted runner standing for the user) and the built batch
// program give the same bytes and messages, and share what they learn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/batch/batch_messages.h"
#include "batch_support.h"
#include "dialogs/dialog.h"
#include "dialogs/msgbox.h"
#include "engine/convert_command.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "sample_expectations.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

using namespace batchtest;

// The window's side: its long-lived lists around one press of Convert, the
// profile saved when they go.
struct WindowRun {
    // Set by the one RunConvertCommand call; its status is what the tests hold against the batch
    // program's exit code.
    ConvertResult result;
    std::vector<MessageBoxRequest> boxes;
    // Resource ids of the dialogs the command opened, in order; empty means that no question was
    // asked.
    std::vector<unsigned> opened;
    // Dialogs the script left unanswered. A run with entries here was cancelled somewhere, so its
    // output says nothing about parity.
    std::vector<CString> problems;
};

// Runs one conversion as a program session of its own: the profile path is set first, then the
// lists are built, used and destroyed, and only then is the path reset. The caller gets copies of
// what the recorder and the runner saw.
WindowRun ConvertInWindow(const ConvertRequest& request, const CString& profile, CScriptedRunner::Script answer) {
    InstallProgramStrings();
    SetProfilePath(profile);
    WindowRun run;
    {
        CMessageBoxRecorder recorder;
        CScriptedRunner runner;
        // With a null script the runner has no default answer, so a dialog that opens is cancelled
        // and noted as a problem.
        if (answer) runner.SetDefault(std::move(answer));
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        CQuickBooksLists lists;
        run.result = RunConvertCommand(request, lists, autoAccount, autoPayee, autoAssociation);
        // Copied inside the block, because the recorder and the runner are gone once it closes.
        run.boxes = recorder.Boxes();
        run.opened = runner.opened;
        run.problems = runner.problems;
    }
    // Must stay after the block: the lists save as they are destroyed, and an earlier reset would
    // send their names to another profile.
    SetProfilePath(CString());
    return run;
}

// Joins the boxes of one style in the order shown, each as plain text with a line end, which is
// the form the batch program prints.
std::string PrintedBy(const std::vector<MessageBoxRequest>& boxes, unsigned style) {
    std::string s;
    for (const auto& box : boxes)
        if (box.style == style) s += CBatchMessageService::PlainText(box.text) + "\n";
    return s;
}

// Index of the first line equal to the text, with case counting, or -1 when there is none.
int IndexOf(const CListBox& list, const CString& text) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetText(i) == text) return i;
    return -1;
}

TEST(BatchWindowParity, IgnoreGivesTheWindowsBytesMessagesAndProfile) {
    struct Case {
        // An empty startProfile means that both sides begin without a profile file.
        std::string exportFile, input, account, startProfile;
    };
    std::vector<Case> cases = {
        {Sample("sample-lists.iif"), Sample("sample.qif"), "Visa Card", Sample("sample-profile.INI")},
        {Sample("sample-lists.iif"), Sample("sample.qif"), "MasterCard Business", ""},
    };
    for (const char* real : {"jgnash_bank1-ccard.qif", "moneyguru_credit-card.qif", "gnucash_cbb-export.qif"}) {
        const std::string path = testsupport::RealFixtureDir() + "/" + real;
        // The real exports are optional: where a file is absent its case is left out and the two
        // sample cases still run.
        if (std::filesystem::exists(path))
            cases.push_back({Fixture("card-lists.iif"), path, "Visa", Fixture("card-profile.INI")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.account);
        Workspace ws;
        // Two profiles with equal contents, so that neither side can profit from names the other
        // has just saved.
        const std::string windowProfile = ws.File("window.INI"), batchProfile = ws.File("batch.INI");
        if (!c.startProfile.empty()) {
            std::filesystem::copy_file(c.startProfile, windowProfile);
            std::filesystem::copy_file(c.startProfile, batchProfile);
        }
        // The script ignores at every prompt, the counterpart of "--unresolved ignore" below.
        WindowRun window = ConvertInWindow({c.exportFile, c.input, ws.File("window.iif"), c.account}, windowProfile,
                                           [](CDialog& dlg) { dlg.UserClick(IDC_SN_IGNORE); });
        ASSERT_TRUE(window.problems.empty());

        Outcome batch = ws.Run({"--export", c.exportFile, "--input", c.input, "--output", ws.File("batch.iif"),
                                "--account", c.account, "--unresolved", "ignore", "--profile", batchProfile});
        // Every status other than Succeeded must become exit code 1.
        EXPECT_EQ(batch.exitCode, window.result.status == ConvertStatus::Succeeded ? 0 : 1);
        EXPECT_EQ(testsupport::ReadFile(ws.File("batch.iif")), testsupport::ReadFile(ws.File("window.iif")));
        // Reports belong on the output stream and errors on the error stream, so the boxes are
        // split by style before comparing.
        EXPECT_EQ(batch.out, PrintedBy(window.boxes, STYLE_REPORT));
        EXPECT_EQ(batch.err, PrintedBy(window.boxes, STYLE_ERROR));
        EXPECT_EQ(testsupport::ReadFile(batchProfile), testsupport::ReadFile(windowProfile));
    }
}

// Names remembered in one front end are used by the other: both use the
// window program's profile unless told otherwise.
class SharedProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("VELTRANE_CONFIG_DIR");
        // Copied before setenv runs, since changing the environment may invalidate the pointer
        // getenv returned.
        if (old) savedConfig_ = old;
        // Kept apart from the value, so that TearDown can tell a variable set to nothing from one
        // that was not set.
        hadConfig_ = old != nullptr;
        ::setenv("VELTRANE_CONFIG_DIR", ws.ConfigDir().c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig_)
            ::setenv("VELTRANE_CONFIG_DIR", savedConfig_.c_str(), 1);
        else
            ::unsetenv("VELTRANE_CONFIG_DIR");
    }
    Workspace ws;

private:
    std::string savedConfig_;
    bool hadConfig_ = false;
};

TEST_F(SharedProfileTest, TheWindowTeachesTheBatchConverter) {
    // Checked first: if the default profile lay outside the workspace, the test would read and
    // change a real one.
    ASSERT_EQ(DefaultProfilePath(), ws.DefaultProfile());
    // At the first prompt (SHELL OIL #3341 / Gas) the user picks Auto:Fuel
    // and ticks both boxes; everything else is ignored.
    bool first = true;
    WindowRun window = ConvertInWindow(
        {Sample("sample-lists.iif"), Sample("sample.qif"), ws.File("window.iif"), "Visa Card"}, CString(),
        [&](CDialog& dlg) {
            // Only the first prompt teaches a name. Ignoring the others lets the run finish with
            // status Succeeded.
            if (!first) {
                dlg.UserClick(IDC_SN_IGNORE);
                return;
            }
            first = false;
            dlg.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(dlg.Item<CListBox>(IDC_SN_ACCOUNT_LIST), "Auto:Fuel"));
            dlg.UserClick(IDC_SN_ASSOCIATE_PAYEE);
            dlg.UserClick(IDC_SN_ASSOCIATE_ACCOUNT);
            dlg.UserClick(IDOK);
        });
    ASSERT_EQ(window.result.status, ConvertStatus::Succeeded);

    // The same payee in other case and with a trailing space, and the category in lower case, so
    // the remembered names must match despite those differences.
    testsupport::WriteFile(ws.File("february.qif"), "!Type:CCard\r\nD02/04/2025\r\nT-55.00\r\nPShell Oil #3341 \r\n"
                                                     "Lgas\r\n^\r\n");
    // With "cancel" a single unresolved name would stop the run, so exit code 0 shows that the
    // remembered names answered everything.
    Outcome o = ws.Run({"--export", Sample("sample-lists.iif"), "--input", ws.File("february.qif"), "--output",
                        ws.File("february.iif"), "--account", "Visa Card", "--unresolved", "cancel"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(ws.File("february.iif")),
              Iif({{"02/04/2025", "Visa Card", "Shell Oil", "gas", "-55.00", "", "", "", "", "", "Auto:Fuel", "55.00"}}));
}

TEST_F(SharedProfileTest, TheBatchConverterTeachesTheWindow) {
    testsupport::WriteFile(ws.File("texaco.qif"), "!Type:CCard\nD01/08/2025\nT-38.45\nPTEXACO 0042 HOUSTON\nLfuel\n^\n");
    // The last argument holds the replies to the questions that "ask" puts; what they settle is
    // saved for the window run below.
    Outcome o = ws.Run({"--export", Sample("sample-lists.iif"), "--input", ws.File("texaco.qif"), "--output",
                        ws.File("batch.iif"), "--account", "Visa Card", "--unresolved", "ask"},
                       "p\nr\n\n");
    ASSERT_EQ(o.exitCode, 0) << o.err;

    // No script: a prompt in the window would be a problem.
    WindowRun window =
        ConvertInWindow({Sample("sample-lists.iif"), ws.File("texaco.qif"), ws.File("window.iif"), "Visa Card"},
                        CString(), nullptr);
    EXPECT_EQ(window.result.status, ConvertStatus::Succeeded);
    // No dialog at all: the names came from the profile, not from a default answer.
    EXPECT_TRUE(window.opened.empty());
    Txn texaco = SampleTxn(3);
    // Record 3 of the sample has a memo, but the input written above has no memo line.
    texaco.memo = "";
    EXPECT_EQ(testsupport::ReadFile(ws.File("window.iif")), Iif({texaco}));
    EXPECT_EQ(testsupport::ReadFile(ws.File("batch.iif")), Iif({texaco}));
}

}  // namespace
