#pragma once
// The batch converter's answers to what an OFX or CSV input leaves open:
// its options, or a refusal that names what is open and the option that
// settles it. Nothing is asked on the terminal.
#include "app/batch/batch_options.h"
#include "engine/card_input.h"

class CProgressLine;

class CBatchInputQuestions : public IInputQuestions {
public:
    explicit CBatchInputQuestions(CProgressLine* progress) : progress_(progress) {}

    bool ChooseStatement(const CString& file, const std::vector<CStatementChoice>& statements,
                         size_t& chosen) override;
    bool CompleteCsvLayout(const CCsvQuestion& question, CCsvLayout& layout) override;
    bool GoOnWithoutBadRows(const CString& file, const std::vector<CInputBadRow>& rows, bool skipGiven) override;

private:
    void Clear();
    CProgressLine* progress_;
};
