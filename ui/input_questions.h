#pragma once
// The window's answers to what an OFX or CSV input leaves open: the
// statement choice, the CSV columns dialog and a Yes/No box about rows that
// could not be read. Installed for the main window's Convert and Preview.
#include <vector>

#include "engine/card_input.h"

class CWindowInputQuestions : public IInputQuestions {
public:
    bool ChooseStatement(const CString& file, const std::vector<CStatementChoice>& statements,
                         size_t& chosen) override;
    bool CompleteCsvLayout(const CCsvQuestion& question, CCsvLayout& layout) override;
    bool GoOnWithoutBadRows(const CString& file, const std::vector<CInputBadRow>& rows, bool skipGiven) override;

    // What the user answered so far, as settings that ask none of it again.
    const CInputSettings& Answers() const { return answers_; }

    // The rows the box names one by one; a last line counts the rest.
    static constexpr size_t kRowsNamed = 10;
    // "line 7: the date "13/45/2024" cannot be read", one a line.
    static CString BadRowLines(const std::vector<CInputBadRow>& rows);

private:
    CInputSettings answers_;
};
