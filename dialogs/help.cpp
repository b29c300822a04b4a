/*
 * Builds each help request from the current help file path and hands it to the installed service,
 * falling back to a message box when there is none or it fails. Service and path override are
 * process-wide; the service is only borrowed, so it must stay alive while installed.
 */
#include "dialogs/help.h"

#include <sys/stat.h>

#include "dialogs/msgbox.h"
#include "platform/files.h"
#include "platform/program_identity.h"

namespace {

IHelpService* g_service = nullptr;

CString g_helpFile;

bool IsPlainFile(const CString& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const CString& DefaultHelpFilePath() {
    // Worked out on the first call and then kept, so a help file that appears later does not
    // change the path.
    static const CString path = HelpFileFor(GetModuleFileNameA());
    return path;
}

}  // namespace

CString HelpFileFor(const CString& executable) {
    if (executable.IsEmpty()) return CString();
    const int slash = executable.ReverseFind('/');
    CString name = executable.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    // A leading dot starts no extension: tool.exe gives tool.HLP, but .tool gives .tool.HLP.
    if (dot > 0) name = name.Left(dot);
    name += ".HLP";
    const CString folder = executable.Left(slash + 1);
    const CString beside = folder + name;
    if (IsPlainFile(beside)) return beside;
    const CString installed = folder + GetProgramIdentity().dataFolder + "/" + name;
    return IsPlainFile(installed) ? installed : beside;
}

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

CHelpRecorder::CHelpRecorder() : previous_(GetHelpService()) { SetHelpService(this); }

// Nested recorders must end in reverse order of creation, or a dead one could be reinstalled.
CHelpRecorder::~CHelpRecorder() { SetHelpService(previous_); }
