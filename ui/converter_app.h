#pragma once
// The application object: starts the program, runs the main window modally
// and ends when it closes; it also answers the help commands.
#include "dialogs/dialog.h"
#include "platform/cstring.h"

class CConverterDlg;

// The private temporary folders of the two programs: TMPDIR/PREFIX-<pid>-XXXXXX.
inline constexpr const char* kWindowTempPrefix = "veltrane";
inline constexpr const char* kBatchTempPrefix = "veltrane-convert";

// The least of the class library's application object that this program
// uses: one instance, reachable through AfxGetApp while it lives.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Returns false when the program should end without a message loop.
    virtual bool InitInstance() { return false; }
    // The application's command table; true when it handled the command.
    virtual bool OnCmdMsg(unsigned command);

    CDialog* m_pMainWnd = nullptr;   // the main window while it runs
};

CWinApp* AfxGetApp();

// The look of dialog controls is the toolkit's; nothing to switch on here.
inline void Enable3dControlsStatic() {}

class CConverterApp : public CWinApp {
public:
    // Shows the main window until the user closes it; destroying it writes
    // the association lists to the profile. Always false.
    bool InitInstance() override;
    bool OnCmdMsg(unsigned command) override;

    // The input file named on the command line: the main window starts with it.
    void SetInputFile(const CString& path) { inputFile_ = path; }

    // The main window while it runs, else nullptr.
    CConverterDlg* MainDialog() const { return main_; }
    // Ends the main window's modal run (termination request); the normal
    // destruction then saves what must be saved.
    void RequestClose();

private:
    CConverterDlg* main_ = nullptr;
    CString inputFile_;
};
