/*
 * Prints message boxes as text and answers yes/no questions from the overwrite setting or the
 * terminal. The constructor puts the service in place of the current one and the destructor puts
 * that one back, so nested services must end in reverse order.
 */
#include "app/batch/batch_messages.h"

#include "app/batch/terminal.h"
#include "platform/console.h"
#include "ui/resources.h"

namespace {
constexpr std::string_view kHelpLine = "(Press F1 for Help.)";
}

CBatchMessageService::CBatchMessageService(CTerminal* terminal, bool overwrite, CProgressLine* progress,
                                           std::FILE* out, std::FILE* err)
    : previous_(GetMessageBoxService()),
      terminal_(terminal),
      overwrite_(overwrite),
      progress_(progress),
      out_(out),
      err_(err) {
    SetMessageBoxService(this);
}

CBatchMessageService::~CBatchMessageService() { SetMessageBoxService(previous_); }

std::string CBatchMessageService::PlainText(const CString& text) {
    std::string plain = text;
    if (plain.size() >= kHelpLine.size() &&
        plain.compare(plain.size() - kHelpLine.size(), kHelpLine.size(), kHelpLine) == 0) {
        // Line breaks are dropped only behind a help line; another text keeps its own.
        plain.resize(plain.size() - kHelpLine.size());
        while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
    }
    return plain;
}

int CBatchMessageService::Show(const MessageBoxRequest& request) {
    if (progress_) progress_->Clear();
    std::string text = PlainText(request.text);
    if ((request.style & 0x0F) == MB_YESNO) {
        // The setting answers just this question; other yes/no boxes go to the terminal, or get No
        // without one.
        if (request.stringId == IDS_OVERWRITE && overwrite_) return IDYES;
        if (terminal_) return terminal_->AskYesNo(DisplayText(text)) ? IDYES : IDNO;
        return IDNO;
    }
    std::FILE* to = (request.style & 0xF0) == MB_ICONINFORMATION ? out_ : err_;
    text += '\n';
    WriteText(to, text);
    return IDOK;
}
