#pragma once
// The About box: product title and version, the maker's notice and the
// maker's two web addresses in read-only fields the user can copy from.
#include "dialogs/dialog.h"

const DialogTemplate& AboutTemplate();

class CAboutDlg : public CDialog {
public:
    enum : int { IDC_WEB_ADDRESS = 1053, IDC_FEEDBACK_ADDRESS = 1054 };

    explicit CAboutDlg(CDialog* parent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;

    CString FeedbackAddress;   // edit 1054
    CString WebAddress;        // edit 1053
};

// Opens the About box over the main window with both addresses from the
// string table; the Help menu and the system menu both come here.
void ShowAboutBox();
