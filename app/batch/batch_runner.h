#pragma once
// Answers the selection dialog without a window: by a fixed policy, or by
// asking on the terminal. Every answer goes through the dialog's own user
// actions, so the dialog decides what a choice means, as in the window.
#include "app/batch/batch_options.h"
#include "dialogs/dialog.h"

class CTerminal;
class CProgressLine;

class CBatchModalRunner : public IModalRunner {
public:
    // Installs itself while it lives. terminal is needed for Ask only.
    CBatchModalRunner(UnresolvedPolicy policy, CTerminal* terminal, CProgressLine* progress);
    ~CBatchModalRunner() override;
    CBatchModalRunner(const CBatchModalRunner&) = delete;
    CBatchModalRunner& operator=(const CBatchModalRunner&) = delete;

    void RunModal(CDialog& dialog) override;

    int Prompts() const { return prompts_; }
    // The run stopped because the policy cancelled, not the user.
    bool CancelledByPolicy() const { return cancelledByPolicy_; }

private:
    void Answer(CDialog& dialog);

    IModalRunner* previous_;
    UnresolvedPolicy policy_;
    CTerminal* terminal_;
    CProgressLine* progress_;
    int prompts_ = 0;
    bool cancelledByPolicy_ = false;
};

// The terminal dialogue for one selection dialog; returns when it has ended.
void AskOnTerminal(CDialog& dialog, CTerminal& terminal);
