#pragma once
// The main window under test: a temporary profile, temporary folder and Wine
// prefix, recorded message boxes, help requests and file dialogs, and the
// scripted runner that answers every dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/filedialog.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "test_support.h"
#include "ui/converter_dlg.h"
#include "ui/program_identity.h"
#include "ui/resources.h"

namespace mainwindow {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

inline const char* const kExport =
    "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\n"
    "ACCNT\tVisa Card\t1\tCCARD\n"
    "ACCNT\tamex Gold\t2\tCCARD\n"
    "ACCNT\tOffice Supplies\t3\tEXP\n"
    "ACCNT\tMeals\t4\tEXP\n"
    "ACCNT\tChecking\t5\tBANK\n"
    "!VEND\tNAME\n"
    "VEND\tStaples\n"
    "VEND\tCorner Deli\n";

// One record that resolves by itself, one that needs the selection dialog.
inline const char* const kQif =
    "!Type:CCard\n"
    "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n"
    "D01/05/2024\nT-7.25\nPDeli on the Corner\nLLunch\n^\n";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline CString Profile(const char* entry, const char* absent = "<absent>") {
    return GetProfileString(kProfileSection, entry, absent);
}

inline void SetProfile(const char* entry, const CString& value) {
    ASSERT_TRUE(WriteProfileString(kProfileSection, entry, value));
}

inline std::vector<CString> ComboItems(CDialog& d, int id) { return d.Item<CComboBox>(id).Items(); }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProgramStrings();
        SetProfilePath(CString(profileDir.file("veltrane.INI")));
        savedCwd = GetCurrentDirectoryA();
        exportFile = work.file("lists.iif");
        inputFile = work.file("cards.qif");
        outputFile = work.file("cards.iif");
        WriteFile(exportFile, kExport);
        WriteFile(inputFile, kQif);
    }
    void TearDown() override {
        SetCurrentDirectoryA(savedCwd);
        SetProfilePath(CString());
        EXPECT_TRUE(dialogs.problems.empty()) << dialogs.problems.front();
    }

    // A profile of a program that has run before, so the first-use check
    // stays quiet.
    void NotFirstUse() {
        SetProfile("FirstUse", "False");
        SetProfile("Version", "1.20");
    }

    // A Wine prefix whose registry says where QuickBooks is.
    std::string FakeQuickBooksInstall(const std::string& command) {
        std::filesystem::create_directories(wine.file("drive_c/Program Files/Intuit/QuickBooks"));
        WriteFile(wine.file("system.reg"),
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                  "[Software\\\\Classes\\\\.qbw\\\\shell\\\\open\\\\command] 1700000000\n#time=1d9f0e1a2b3c4d5\n@=\"" +
                      command + "\"\n\n");
        return wine.file("drive_c/Program Files/Intuit/QuickBooks/");
    }

    // Opens the window, runs the script on it and closes it with Exit. The
    // dialogs the script opens are answered by the nested scripts, in order.
    void WithWindow(const std::function<void(CConverterDlg&)>& script,
                    std::vector<CScriptedRunner::Script> nested = {}) {
        CConverterDlg window;
        SetMainWindow(&window);
        dialogs.Queue([&](CDialog& d) {
            for (auto& n : nested) dialogs.Queue(n);
            script(static_cast<CConverterDlg&>(d));
            d.UserClick(IDCANCEL);
        });
        window.DoModal();
        SetMainWindow(nullptr);
    }

    TempDir profileDir;
    TempDir tmp;
    TempDir wine;
    TempDir work;
    ScopedEnv tmpDir{"TMPDIR", tmp.path()};
    ScopedEnv winePrefix{"WINEPREFIX", wine.path()};
    CString savedCwd;
    std::string exportFile, inputFile, outputFile;
    CMessageBoxRecorder boxes;
    CHelpRecorder help;
    CScriptedFileDialogs files;
    CScriptedRunner dialogs;
};

// Context numbers of the help requests of one kind.
inline std::vector<unsigned long> HelpTopics(const CHelpRecorder& help, unsigned command = HELP_CONTEXT) {
    std::vector<unsigned long> topics;
    for (const HelpRequest& r : help.requests)
        if (r.command == command) topics.push_back(r.data);
    return topics;
}

}  // namespace mainwindow
