#pragma once
// The common file dialog as a service: Qt in the window program, a scripted
// answer in tests. It starts in the current directory.
#include <deque>
#include <functional>

#include "platform/cstring.h"

enum : unsigned {
    OFN_READONLY = 0x0001, OFN_OVERWRITEPROMPT = 0x0002, OFN_HIDEREADONLY = 0x0004,
    OFN_PATHMUSTEXIST = 0x0800, OFN_FILEMUSTEXIST = 0x1000,
};

struct FileDialogRequest {
    bool open = true;          // open or save
    CString defaultExtension;  // without the dot, e.g. "iif"
    CString fileName;          // initial name, usually empty
    unsigned flags = 0;
    CString filter;            // "QuickBooks Files (*.iif)|*.iif||"
    CString startFolder;       // the current directory when it opens
};

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // True for OK, with the chosen full path.
    virtual bool Run(const FileDialogRequest& request, CString& chosenPath) = 0;
};

void SetFileDialogService(IFileDialogService* service);
IFileDialogService* GetFileDialogService();

class CFileDialog {
public:
    CFileDialog(bool openFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr, unsigned flags = 0, const char* filter = nullptr);
    int DoModal();   // IDOK or IDCANCEL; without a service, IDCANCEL
    CString GetPathName() const { return path_; }
    const FileDialogRequest& Request() const { return request_; }

private:
    FileDialogRequest request_;
    CString path_;
};

// For tests: answers each dialog by a function, records what was asked.
class CScriptedFileDialogs : public IFileDialogService {
public:
    using Answer = std::function<bool(const FileDialogRequest&, CString&)>;
    CScriptedFileDialogs();
    ~CScriptedFileDialogs() override;
    bool Run(const FileDialogRequest& request, CString& chosenPath) override;
    void Queue(Answer a) { answers_.push_back(std::move(a)); }
    void QueuePath(const CString& path);   // OK with this path
    void QueueCancel();
    std::vector<FileDialogRequest> requests;

private:
    IFileDialogService* previous_;
    std::deque<Answer> answers_;
};
