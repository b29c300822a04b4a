#pragma once
// Message boxes as a service: Qt draws them in the window program, the batch
// converter prints them, tests record them.
#include <deque>
#include <vector>

#include "platform/cstring.h"
#include "platform/files.h"
#include "platform/format.h"

enum : unsigned {
    MB_OK = 0x00, MB_YESNO = 0x04,
    MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    unsigned stringId = 0;      // 0 when the text was not loaded from the string table
    CString text;               // the formatted text as shown
    unsigned style = 0;
    unsigned helpContext = 0;
};

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Returns IDOK, IDYES or IDNO.
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// The service in use; the program installs one at start. Without one,
// boxes are printed to standard error and answered with OK / No.
void SetMessageBoxService(IMessageBoxService* service);
IMessageBoxService* GetMessageBoxService();

// The caption of every box: the executable's file name without extension.
// An empty title goes back to that default.
void SetAppTitle(const CString& title);
const CString& GetAppTitle();

int AfxMessageBox(const CString& text, unsigned style = MB_OK, unsigned helpContext = 0);
int AfxMessageBox(unsigned stringId, unsigned style = MB_OK, unsigned helpContext = 0);
// A string-table message with numbered inserts.
int AfxMessageBoxFormat(unsigned stringId, unsigned style, unsigned helpContext,
                        std::initializer_list<FormatArg> args);
// The standard file-error box: names the file and the cause.
void AfxReportFileException(const CFileException& error);
CString FileExceptionText(const CFileException& error);

// Records every box and answers from a queue (OK, or No for Yes/No boxes,
// when the queue is empty). Installs itself while it lives.
class CMessageBoxRecorder : public IMessageBoxService {
public:
    CMessageBoxRecorder();
    ~CMessageBoxRecorder() override;
    int Show(const MessageBoxRequest& request) override;
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
    std::vector<unsigned> Ids() const;
    void Clear() { boxes_.clear(); }

private:
    IMessageBoxService* previous_;
    std::vector<MessageBoxRequest> boxes_;
    std::deque<int> answers_;
};
