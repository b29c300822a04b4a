/*
 * Passes help requests to the one registered service, together with the path of the help file to
 * use. WinHelp shows an error box and returns false when no service is set or the service returns
 * false.
 */
#include "platform/help.h"

#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

IHelpService* g_service = nullptr;

CString g_helpFile;

// Beside the executable, named like it with extension ".HLP".
const CString& DefaultHelpFilePath() {
    static const CString path = [] {
        CString exe = GetModuleFileNameA();
        if (exe.IsEmpty()) return CString();
        int slash = exe.ReverseFind('/');
        int dot = exe.ReverseFind('.');
        // The dot must lie beyond the first character of the file name, so a dot in a folder name
        // cuts nothing: /opt/a.b/tool becomes /opt/a.b/tool.HLP.
        if (dot > slash + 1) exe = exe.Left(dot);
        return CString(exe + ".HLP");
    }();
    return path;
}

}  // namespace

void SetHelpService(IHelpService* service) { g_service = service; }
IHelpService* GetHelpService() { return g_service; }
void SetHelpFilePath(const CString& path) { g_helpFile = path; }
const CString& GetHelpFilePath() { return g_helpFile.IsEmpty() ? DefaultHelpFilePath() : g_helpFile; }

bool WinHelp(unsigned long data, unsigned command) {
    HelpRequest request{GetHelpFilePath(), command, data};
    if (g_service && g_service->Show(request)) return true;
    AfxMessageBox(CString("Failed to launch help."), MB_ICONEXCLAMATION, 0);
    return false;
}

// Recorders may nest, but must be destroyed in reverse order, since each puts back the service it
// found.
CHelpRecorder::CHelpRecorder() : previous_(GetHelpService()) { SetHelpService(this); }

CHelpRecorder::~CHelpRecorder() { SetHelpService(previous_); }
