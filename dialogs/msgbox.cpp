/*
 * Turns text, string ids and file errors into one request type and sends it through a single Show,
 * which asks the installed service or prints to standard error. The service pointer and title are
 * process-wide, and the service is borrowed, so it must outlive its installation. A recorder puts
 * itself in that slot and restores the earlier service when destroyed.
 */
#include "dialogs/msgbox.h"

#include <cstdio>

#include "platform/stringtable.h"

namespace {

IMessageBoxService* g_service = nullptr;

// The button set sits in the low four bits, so icon flags must be masked off: 0x34 (Yes/No with
// exclamation icon) gives 0x04.
bool IsYesNo(unsigned style) { return (style & 0x0F) == MB_YESNO; }

CString g_title;

const CString& DefaultAppTitle() {
    static const CString title = [] {
        CString exe = GetModuleFileNameA();
        CString name = exe.Mid(exe.ReverseFind('/') + 1);
        int dot = name.ReverseFind('.');
        return dot > 0 ? name.Left(dot) : name;
    }();
    return title;
}

int Show(MessageBoxRequest request) {
    if (g_service) return g_service->Show(request);
    CString line = GetAppTitle() + ": " + request.text + "\n";
    // Written by length rather than as a format string, so a percent sign in a file name prints as
    // it is.
    std::fwrite(line.data(), 1, line.size(), stderr);
    return IsYesNo(request.style) ? IDNO : IDOK;
}

}  // namespace

void SetMessageBoxService(IMessageBoxService* service) { g_service = service; }
IMessageBoxService* GetMessageBoxService() { return g_service; }

void SetAppTitle(const CString& title) { g_title = title; }
const CString& GetAppTitle() { return g_title.IsEmpty() ? DefaultAppTitle() : g_title; }

int AfxMessageBox(const CString& text, unsigned style, unsigned helpContext) {
    // Id 0 marks text that did not come from the string table; Ids() reports it as 0 too.
    return Show({0, text, style, helpContext});
}

int AfxMessageBox(unsigned stringId, unsigned style, unsigned helpContext) {
    return Show({stringId, LoadStringResource(stringId), style, helpContext});
}

int AfxMessageBoxFormat(unsigned stringId, unsigned style, unsigned helpContext,
                        std::initializer_list<FormatArg> args) {
    return Show({stringId, FormatStringResource(stringId, args), style, helpContext});
}

CString FileExceptionText(const CFileException& error) {
    const CString& file = error.FileName();
    CString cause = error.Cause().IsEmpty() ? CString("unknown error") : error.Cause();
    switch (error.Operation()) {
        case FileOperation::Open: return "Could not open " + file + ": " + cause + ".";
        case FileOperation::Read: return "An error occurred while reading " + file + ": " + cause + ".";
        case FileOperation::Write: return "An error occurred while writing to " + file + ": " + cause + ".";
        case FileOperation::Remove: return "Could not delete " + file + ": " + cause + ".";
        case FileOperation::Rename:
            return "Could not rename " + file + " to " + error.NewName() + ": " + cause + ".";
        // Leaves the switch for the general sentence below, which also serves any value without a
        // case.
        case FileOperation::Access: break;
    }
    return "An error occurred while accessing " + file + ": " + cause + ".";
}

void AfxReportFileException(const CFileException& error) {
    AfxMessageBox(FileExceptionText(error), MB_ICONEXCLAMATION, 0);
}

// previous_ is set before the body installs this object, so it holds the earlier service and not
// the recorder itself.
CMessageBoxRecorder::CMessageBoxRecorder() : previous_(GetMessageBoxService()) { SetMessageBoxService(this); }

CMessageBoxRecorder::~CMessageBoxRecorder() { SetMessageBoxService(previous_); }

int CMessageBoxRecorder::Show(const MessageBoxRequest& request) {
    boxes_.push_back(request);
    // Queued answers are used up first in, first out, and returned without a check against the
    // box's style: a queued IDYES also answers an OK box.
    if (!answers_.empty()) {
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return IsYesNo(request.style) ? IDNO : IDOK;
}

std::vector<unsigned> CMessageBoxRecorder::Ids() const {
    std::vector<unsigned> ids;
    for (const auto& box : boxes_) ids.push_back(box.stringId);
    return ids;
}
