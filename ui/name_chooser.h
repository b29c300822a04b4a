#pragma once
// The run asks for names through the selection dialog.
#include "resolution/interactive_resolution.h"

class CSelectNameChooser : public INameChooser {
public:
    bool Choose(const CNameQuestion& question, CNameAnswer& answer) override;
    // The dialog opened under a runner that notes its preselection and
    // closes it unanswered.
    void Preselect(const CNameQuestion& question, CString& payee, CString& account) override;
};

// Makes the selection dialog the way every run asks (one for the process).
void InstallNameChooser();
