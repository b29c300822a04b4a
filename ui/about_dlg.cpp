/*
 * Builds the About box from a template in code and shows it modally. ShowAboutBox loads both
 * addresses into the dialog's members, and DoDataExchange then carries them into the read-only
 * fields, so the members must be set before DoModal starts.
 */
#include "ui/about_dlg.h"

#include "dialogs/msgbox.h"
#include "ui/resources.h"
#include "veltrane_version.h"

namespace {

// The Windows program padded these texts with blanks; they stay so that the
// caption and title read the same.
const CString kPadding(19, ' ');

}  // namespace

const DialogTemplate& AboutTemplate() {
    using K = ControlKind;
    // Built once, on the first call, and shared afterwards. It uses kPadding, so it must not be
    // called from a static initialiser that may run before the one for kPadding.
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.resourceId = IDD_ABOUTBOX;
        t.caption = "About Veltrane" + kPadding;
        t.cx = 329;
        t.cy = 114;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
        // Read-only edits that keep their tab stop can still be reached and copied from with the
        // keyboard.
        const unsigned readOnlyField = ES_READONLY | ES_CENTER | WS_TABSTOP;
        t.controls = {
            {-1, K::Icon, "", 7, 7, 20, 20, 0, IDR_MAINFRAME},
            {-1, K::Static, "Pelorin - Veltrane " VELTRANE_VERSION + kPadding, 40, 10, 262, 8, SS_CENTER, 0},
            {-1, K::Static, "Copyright (C) 2026 Pelorin. All rights reserved.", 40, 25, 262, 8, SS_CENTER, 0},
            {IDOK, K::PushButton, "OK", 152, 93, 32, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
            {-1, K::Static, "To report a suggestion, problem, or error, please fill out our feedback form at:", 40, 55,
             262, 9, SS_CENTER, 0},
            {CAboutDlg::IDC_WEB_ADDRESS, K::Edit, "", 40, 41, 262, 12, readOnlyField, 0},
            {CAboutDlg::IDC_FEEDBACK_ADDRESS, K::Edit, "", 40, 71, 262, 12, readOnlyField, 0},
        };
        return t;
    }();
    return tpl;
}

CAboutDlg::CAboutDlg(CDialog* parent) : CDialog(AboutTemplate(), parent) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Each field must be paired with its own member, since both are plain strings and a swap would
    // compile.
    DDX_Text(pDX, IDC_FEEDBACK_ADDRESS, FeedbackAddress);
    DDX_Text(pDX, IDC_WEB_ADDRESS, WebAddress);
}

void ShowAboutBox() {
    CAboutDlg about;   // no parent: the main window owns it
    about.WebAddress = LoadStringResource(IDS_WEB_ADDRESS);
    about.FeedbackAddress = LoadStringResource(IDS_FEEDBACK_ADDRESS);
    about.DoModal();
}
