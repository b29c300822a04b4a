#pragma once
// The batch converter's message boxes: reports go to standard output, errors
// to standard error, without the help line the window adds. The overwrite
// question is answered by --overwrite or by the user on the terminal.
#include <cstdio>
#include <string>

#include "dialogs/msgbox.h"

class CTerminal;
class CProgressLine;

class CBatchMessageService : public IMessageBoxService {
public:
    // terminal: where questions are asked; null when nobody can answer.
    CBatchMessageService(CTerminal* terminal, bool overwrite, CProgressLine* progress, std::FILE* out = stdout,
                         std::FILE* err = stderr);
    ~CBatchMessageService() override;
    CBatchMessageService(const CBatchMessageService&) = delete;
    CBatchMessageService& operator=(const CBatchMessageService&) = delete;

    int Show(const MessageBoxRequest& request) override;

    // The text of a box as printed: the "(Press F1 for Help.)" line and the
    // blank line before it removed.
    static std::string PlainText(const CString& text);

private:
    IMessageBoxService* previous_;
    CTerminal* terminal_;
    bool overwrite_;
    CProgressLine* progress_;
    std::FILE* out_;
    std::FILE* err_;
};
