/*
 * Keeps the application object reachable through AfxGetApp and runs the main window from creation
 * to destruction. InitInstance publishes the window's pointers while DoModal runs and clears them
 * before the window is destroyed, so help commands and RequestClose find either a live window or
 * null.
 */
#include "ui/converter_app.h"

#include <memory>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "ui/converter_dlg.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

bool CWinApp::OnCmdMsg(unsigned) { return false; }

CWinApp* AfxGetApp() { return g_app; }

bool CConverterApp::InitInstance() {
    Enable3dControlsStatic();
    auto dialog = std::make_unique<CConverterDlg>();
    main_ = dialog.get();
    m_pMainWnd = dialog.get();
    SetMainWindow(dialog.get());
    // Must be set before DoModal, because OnInitDialog puts it into the input field.
    dialog->InputFile = inputFile_;
    dialog->DoModal();
    SetMainWindow(nullptr);
    m_pMainWnd = nullptr;
    main_ = nullptr;
    dialog.reset();   // writes the association lists
    return false;
}

bool CConverterApp::OnCmdMsg(unsigned command) {
    switch (command) {
    case ID_HELP_FINDER:
        if (m_pMainWnd) m_pMainWnd->WinHelp(0, HELP_FINDER); else ::WinHelp(0, HELP_FINDER);
        return true;
    case ID_DEFAULT_HELP:
        if (m_pMainWnd) m_pMainWnd->WinHelp(0, HELP_CONTENTS); else ::WinHelp(0, HELP_CONTENTS);
        return true;
    case ID_HELP:
        if (m_pMainWnd) m_pMainWnd->OnHelp(); else ::WinHelp(0, HELP_CONTENTS);
        return true;
    default:
        return false;
    }
}

void CConverterApp::RequestClose() {
    // Makes the running DoModal return, after which InitInstance cleans up as after a normal
    // close.
    if (main_ && main_->IsRunning()) main_->EndDialog(IDCANCEL);
}
