#pragma once
// Context help. The help file is named like the executable with extension
// ".HLP"; it holds HTML topics keyed by context number.
#include <vector>

#include "platform/cstring.h"
#include "platform/helpfile.h"

struct HelpRequest {
    CString helpFile;
    unsigned command = 0;
    unsigned long data = 0;
};

class IHelpService {
public:
    virtual ~IHelpService() = default;
    // False when help could not start.
    virtual bool Show(const HelpRequest& request) = 0;
};

void SetHelpService(IHelpService* service);
IHelpService* GetHelpService();
// The help file of this executable: beside it (a build tree), else in the
// installed data folder relative to it (the program identity's dataFolder);
// when neither holds it, the path beside it.
CString HelpFileFor(const CString& executable);
// An empty path goes back to the default, HelpFileFor the running executable.
void SetHelpFilePath(const CString& path);
const CString& GetHelpFilePath();
// Passes the request to the service; shows "Failed to launch help." when it fails.
bool WinHelp(unsigned long data, unsigned command = HELP_CONTEXT);

// Records help requests for tests; installs itself while it lives.
class CHelpRecorder : public IHelpService {
public:
    CHelpRecorder();
    ~CHelpRecorder() override;
    bool Show(const HelpRequest& request) override { requests.push_back(request); return succeed; }
    std::vector<HelpRequest> requests;
    bool succeed = true;

private:
    IHelpService* previous_;
};
