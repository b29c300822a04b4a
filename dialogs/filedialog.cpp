/*
 * Routes file dialogs through one global service pointer, which is not owned, so a service must
 * outlive its installation. CFileDialog packs its arguments into a request, and DoModal hands that
 * to whichever service is installed at that moment. The scripted service installs itself on
 * construction and answers from a queue.
 */
#include "dialogs/filedialog.h"

#include "dialogs/msgbox.h"
#include "platform/files.h"

namespace {
IFileDialogService* g_service = nullptr;

CString OrEmpty(const char* s) { return s ? CString(s) : CString(); }
}  // namespace

void SetFileDialogService(IFileDialogService* service) { g_service = service; }
IFileDialogService* GetFileDialogService() { return g_service; }

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExtension, const char* fileName,
                         unsigned flags, const char* filter) {
    request_.open = openFileDialog;
    request_.defaultExtension = OrEmpty(defaultExtension);
    request_.fileName = OrEmpty(fileName);
    request_.flags = flags;
    request_.filter = OrEmpty(filter);
    request_.startFolder = GetCurrentDirectoryA();
}

int CFileDialog::DoModal() {
    // Callers change the current directory between construction and here.
    request_.startFolder = GetCurrentDirectoryA();
    if (!g_service) return IDCANCEL;
    CString chosen;
    // OK with an empty path counts as cancel; on any cancel path_ keeps its earlier value.
    if (!g_service->Run(request_, chosen) || chosen.IsEmpty()) return IDCANCEL;
    path_ = chosen;
    return IDOK;
}

CScriptedFileDialogs::CScriptedFileDialogs() : previous_(GetFileDialogService()) { SetFileDialogService(this); }

// Puts back the service found at construction, so nested instances must be destroyed in reverse
// order.
CScriptedFileDialogs::~CScriptedFileDialogs() { SetFileDialogService(previous_); }

bool CScriptedFileDialogs::Run(const FileDialogRequest& request, CString& chosenPath) {
    requests.push_back(request);
    if (answers_.empty()) return false;   // nothing scripted: the user cancels
    // Taken off the queue before it runs, so an answer may itself queue answers or open another
    // dialog.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(request, chosenPath);
}

void CScriptedFileDialogs::QueuePath(const CString& path) {
    Queue([path](const FileDialogRequest&, CString& chosen) {
        chosen = path;
        return true;
    });
}

void CScriptedFileDialogs::QueueCancel() {
    Queue([](const FileDialogRequest&, CString&) { return false; });
}
