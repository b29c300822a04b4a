/*
 * Runs the main window, where the user names an export file, an input and an output and starts a
 * conversion, a preview or the removal of ledger records. Handlers that need the field texts first
 * call UpdateData(true) to copy them into the members. The export file is loaded into Lists, which
 * fills the credit-card combo and serves conversion and preview alike. Conversions and the guesses
 * editor work on the window's three association lists, while a preview uses lists of its own and
 * leaves its answers for a conversion of the same input.
 */
#include "ui/converter_dlg.h"

#include "dialogs/filedialog.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "engine/convert_command.h"
#if VELTRANE_HAVE_LEDGER
#include "engine/duplicates.h"
#include "engine/ledger.h"
#endif
#include "engine/iif_values.h"
#include "engine/resolution_report.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "ui/about_dlg.h"
#include "ui/converter_app.h"
#if VELTRANE_HAVE_LEDGER
#include "ui/duplicates_dlg.h"
#endif
#include "ui/edit_guesses_dlg.h"
#if VELTRANE_HAVE_OFX_CSV
#include "ui/input_questions.h"
#endif
#include "ui/preview_dlg.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "veltrane_version.h"

namespace {

constexpr unsigned kComboStyle = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
constexpr unsigned kBrowseStyle = BS_ICON | WS_TABSTOP;
constexpr unsigned kButtonStyle = WS_TABSTOP;

// Accounts of this type are offered as the credit-card account.
constexpr const char* kCreditCardType = "CCARD";

DialogTemplate MakeConverterTemplate() {
    DialogTemplate t;
    t.resourceId = IDD_CONVERTER_DIALOG;
    t.caption = "Veltrane Version " VELTRANE_VERSION;
    t.cx = 371;
    t.cy = 122;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | WS_EX_APPWINDOW;
    // The final 0 is the icon slot of the control, which the About template fills for its icon.
    // The browse buttons get theirs later, in SetBrowseIcons.
    auto add = [&t](int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, unsigned style) {
        t.controls.push_back(ControlTemplate{id, kind, text, x, y, cx, cy, style, 0});
    };
    // The frame and the labels come first so they lie beneath the fields.
    add(-1, ControlKind::GroupBox, "", 7, 0, 357, 82, 0);
    // The two escapes are the UTF-8 bytes of the registered sign. A hex escape takes in every hex
    // digit that follows, so the blank after it matters: a letter such as E there would become
    // part of the escape.
    add(-1, ControlKind::Static, "QuickBooks\xC2\xAE Export File:", 17, 13, 82, 8, 0);
    add(-1, ControlKind::Static, "Input File (QIF):", 17, 29, 49, 8, 0);
    add(-1, ControlKind::Static, "Output File (IIF):", 17, 48, 51, 8, 0);
    add(-1, ControlKind::Static, "Credit Card:", 18, 65, 38, 8, 0);
    // The rest in tab order.
    add(IDC_CV_EXPORT_FILE, ControlKind::ComboBox, "", 111, 10, 230, 65, kComboStyle);
    add(IDC_CV_BROWSE_EXPORT, ControlKind::PushButton, "", 346, 10, 13, 14, kBrowseStyle);
    add(IDC_CV_INPUT_FILE, ControlKind::ComboBox, "", 111, 27, 230, 63, kComboStyle | CBS_NOINTEGRALHEIGHT);
    add(IDC_CV_BROWSE_INPUT, ControlKind::PushButton, "", 346, 27, 13, 14, kBrowseStyle);
    add(IDC_CV_OUTPUT_FILE, ControlKind::ComboBox, "", 111, 45, 230, 61, kComboStyle);
    add(IDC_CV_BROWSE_OUTPUT, ControlKind::PushButton, "", 346, 44, 13, 14, kBrowseStyle);
    // A drop-down list, unlike the three file combos: the account must be picked and cannot be
    // typed. It starts disabled because there are no accounts before an export file is loaded.
    add(IDC_CV_CREDIT_CARD, ControlKind::ComboBox, "", 111, 62, 230, 70,
        CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_DISABLED);
    // The default button, so Enter starts a conversion.
    add(IDC_CV_CONVERT, ControlKind::PushButton, "&Convert", 7, 86, 50, 14, kButtonStyle | BS_DEFPUSHBUTTON);
    add(IDC_CV_EDIT_GUESSES, ControlKind::PushButton, "&Edit Best Guesses...", 62, 86, 79, 14, kButtonStyle);
    add(ID_HELP, ControlKind::PushButton, "&Help", 147, 86, 50, 14, kButtonStyle);
    add(IDC_CV_PREVIEW, ControlKind::PushButton, "&Preview...", 202, 86, 50, 14, kButtonStyle);
    add(IDCANCEL, ControlKind::PushButton, "E&xit", 314, 86, 50, 14, kButtonStyle);

    t.menu = {
        MenuItem{"&File", 0,
                 {MenuItem{"&Forget Converted Transactions...", ID_FORGET_CONVERTED, {}}, MenuItem{"", 0, {}},
                  MenuItem{"E&xit", ID_APP_EXIT_CMD, {}}}},
        MenuItem{"&Help", 0,
                 {MenuItem{"&Help Topics", ID_HELP_FINDER, {}}, MenuItem{"", 0, {}},
                  MenuItem{"&About", ID_HELP_ABOUT, {}}}},
    };
    return t;
}

}  // namespace

const DialogTemplate& ConverterTemplate() {
    static const DialogTemplate t = MakeConverterTemplate();
    return t;
}

// The names given to the three lists must match those in OnPreview, odd spelling included, or the
// preview would read other entries than a conversion does. The handlers capture this, so they are
// valid as long as the window object lives.
CConverterDlg::CConverterDlg(CDialog* parent)
    : CDialog(ConverterTemplate(), parent),
      AccountGuesses("AutoAccount"),
      PayeeGuesses("AutoPayee"),
      PayeeAccounts("AutoAssocation"),
      Icon(IDR_MAINFRAME) {
    OnNotify(IDC_CV_BROWSE_EXPORT, NotifyCode::Clicked, [this] { OnBrowseExportFile(); });
    OnNotify(IDC_CV_BROWSE_INPUT, NotifyCode::Clicked, [this] { OnBrowseInputFile(); });
    OnNotify(IDC_CV_BROWSE_OUTPUT, NotifyCode::Clicked, [this] { OnBrowseOutputFile(); });
    OnNotify(IDC_CV_CONVERT, NotifyCode::Clicked, [this] { OnConvert(); });
    // The export file is tried at each edit and again when the field loses the focus.
    // OnExportFileChanged therefore has to cope with half-typed names.
    OnNotify(IDC_CV_EXPORT_FILE, NotifyCode::EditChange, [this] { OnExportFileChanged(); });
    OnNotify(IDC_CV_EXPORT_FILE, NotifyCode::KillFocus, [this] { OnExportFileChanged(); });
    OnNotify(IDC_CV_EDIT_GUESSES, NotifyCode::Clicked, [this] { OnEditBestGuesses(); });
    OnNotify(IDC_CV_PREVIEW, NotifyCode::Clicked, [this] { OnPreview(); });
    OnCommand(ID_FORGET_CONVERTED, [this] { OnForgetConverted(); });
    OnCommand(ID_HELP_ABOUT, [this] { OnAbout(); });
}

CConverterDlg::~CConverterDlg() = default;

// Saves what the lists learned once the window has closed, whatever the result was, and then lets
// go of the help viewer. The result is kept aside so that the caller still gets it.
int CConverterDlg::DoModal() {
    const int result = CDialog::DoModal();
    SaveAssociations();
    OnDestroy();
    return result;
}

void CConverterDlg::WinHelp(unsigned long data, unsigned command) {
    // Context numbers are cut to their low 16 bits, so 0x207DE is looked up as 0x07DE, which is
    // 2014. Other commands pass their data unchanged.
    if (command == HELP_CONTEXT) data &= 0xFFFF;
    CDialog::WinHelp(data, command);
}

// UpdateData(true) copies the four fields into the members and UpdateData(false) copies them back.
// They always move together, so code that wants to change a single field must set that control
// directly.
void CConverterDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_CV_OUTPUT_FILE, OutputFile);
    DDX_Text(pDX, IDC_CV_INPUT_FILE, InputFile);
    DDX_Text(pDX, IDC_CV_CREDIT_CARD, CreditCardAccount);
    DDX_CBString(pDX, IDC_CV_EXPORT_FILE, ExportFile);
}

// The order matters: an unreadable profile is named before anything else uses the profile, the
// histories are filled before the command-line file goes into its field, and the first-use check
// comes last, when the combos already hold their lists.
bool CConverterDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const CString about = LoadStringResource(IDS_ABOUTBOX);
    if (!about.IsEmpty()) AppendSystemMenuItem(IDM_ABOUTBOX, about);
    SetBrowseIcons();
    // A profile that is there but cannot be read is said once and never written.
    if (CString reason; ProfileUnreadable(reason))
        AfxMessageBoxFormat(IDS_PROFILE_UNREADABLE, STYLE_ERROR, HELP_TOPIC_MESSAGES, {GetProfilePath(), reason});
    LoadHistories();
    // An input file named on the command line; filling the histories emptied its field.
    if (!InputFile.IsEmpty()) GetDlgItem(IDC_CV_INPUT_FILE)->SetWindowText(InputFile);
    CheckFirstUse();
    return true;
}

void CConverterDlg::SetBrowseIcons() {
    for (int id : {IDC_CV_BROWSE_EXPORT, IDC_CV_BROWSE_INPUT, IDC_CV_BROWSE_OUTPUT})
        Item<CButton>(id).SetIcon(IDI_FOLDER);
}

void CConverterDlg::OnSysCommand(unsigned command) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
    // compares as 0xF060. IDM_ABOUTBOX must have those bits clear to be matched at all.
    if ((command & 0xFFF0) == IDM_ABOUTBOX)
        ShowAboutBox();
    else
        CDialog::OnSysCommand(command);
}

void CConverterDlg::OnMenuCommand(unsigned command) {
    // The application object is asked first and answers the help commands; what it declines, such
    // as About or the ledger command, goes on to the handlers of this dialog. Without an
    // application object the dialog handles the command alone.
    if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(command)) return;
    CDialog::OnMenuCommand(command);
}

void CConverterDlg::OnAbout() { ShowAboutBox(); }

// HELP_QUIT tells the help viewer that this program no longer needs it.
void CConverterDlg::OnDestroy() { WinHelp(0, HELP_QUIT); }

// Shared by the three browse buttons. It returns true when a file was chosen, even if its folder
// could not be remembered, and on a cancel it returns before a field, a member or the profile
// changes.
bool CConverterDlg::Browse(const BrowseTarget& target) {
    // An empty or missing entry leaves the current directory as it is, and the dialog opens there.
    const CString folder = GetProfileString(kProfileSection, target.folderEntry, "");
    if (!folder.IsEmpty()) SetCurrentDirectoryA(folder);   // a folder that is gone is no error
    CFileDialog dialog(target.openDialog, target.defaultExtension, nullptr, target.flags, target.filter);
    if (dialog.DoModal() != IDOK) return false;
    // Must come before the path is stored in the member: it copies the controls into the members
    // and would overwrite the new path with the field's old text.
    UpdateData(true);
    const CString path = dialog.GetPathName();
    *target.field = path;
    // Only the button's own field changes on screen; text typed into the
    // other fields stays as it is.
    GetDlgItem(target.comboId)->SetWindowText(path);
    // For /q/a.qif the last slash is at index 2, so /q is remembered. A path without a slash
    // stores an empty string, which makes the next Browse start in the current directory.
    const int slash = path.ReverseFind('/');
    if (!WriteProfileString(kProfileSection, target.folderEntry, slash >= 0 ? path.Left(slash) : CString()))
        ReportProfileError(GetLastProfileError());
    return true;
}

// A chosen export file must be loaded to fill the credit-card list, just as a typed one is; after
// a cancel the lists stay as they were.
void CConverterDlg::OnBrowseExportFile() {
    if (Browse({IDC_CV_EXPORT_FILE, &ExportFile, "COADefaultDir", true, "iif", kQuickBooksFilter,
                OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT}))
        OnExportFileChanged();
}

void CConverterDlg::OnBrowseInputFile() {
    Browse({IDC_CV_INPUT_FILE, &InputFile, "QIFDefaultDir", true, "qif", kInputFilter,
            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT});
}

// A save dialog without OFN_FILEMUSTEXIST, since the output usually does not exist yet; an
// existing file brings up the overwrite prompt.
void CConverterDlg::OnBrowseOutputFile() {
    Browse({IDC_CV_OUTPUT_FILE, &OutputFile, "IIFDefaultDir", false, "iif", kQuickBooksFilter,
            OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT});
}

// Loads the named export file and brings the credit-card combo in line with it. Load can succeed,
// return false or throw; the last two both end with an empty, disabled combo.
void CConverterDlg::OnExportFileChanged() {
    UpdateData(true);
    auto& creditCard = Item<CComboBox>(IDC_CV_CREDIT_CARD);
    Lists.SetFileName(ExportFile);
    bool loaded = false;
    bool reported = false;
    try {
        loaded = Lists.Load();
    } catch (const CFileException& error) {
        // A file that opens but cannot be read: the file-error box says why.
        Lists.Clear();
        AfxReportFileException(error);
        // Remembered so that the check at the end does not add a second message about the same
        // file.
        reported = true;
    }
    if (loaded) {
        creditCard.EnableWindow(true);
        Lists.FillAccountComboOfType(creditCard, kCreditCardType);
        // No account is preselected, so the user has to choose one knowingly.
        creditCard.SetCurSel(-1);
        return;
    }
    // Accounts of the previous export file must not stay selectable once the lists no longer hold
    // them. While /c/lists.iif is being typed, a beginning such as /c/li cannot be opened and
    // passes silently; a readable file that does not load gets the message.
    creditCard.ResetContent();
    creditCard.EnableWindow(false);
    // A name still being typed, or a folder, is no reason for a message.
    if (!reported && CFile::CanOpenForReading(ExportFile))
        AfxMessageBox(IDS_CANNOT_LOAD_EXPORT, STYLE_ERROR, HELP_TOPIC_MESSAGES);
}

// Hands the four fields and the window's lists to RunConvertCommand and takes part in the run
// through hooks: questions about the input, saving before the output is replaced, and bookkeeping
// after it.
void CConverterDlg::OnConvert() {
    UpdateData(true);
    ConvertRequest request{ExportFile, InputFile, OutputFile, CreditCardAccount};
    // Answers given during a preview are reused only while the input path is exactly the one
    // previewed. The test for empty is needed because a failed preview empties PreviewedInput,
    // which would otherwise equal an empty input field.
    if (!PreviewedInput.IsEmpty() && PreviewedInput == InputFile) request.input = PreviewAnswers;
    // The hooks point to or capture locals of this method, so those locals must outlive the call
    // to RunConvertCommand.
    ConvertHooks hooks;
#if VELTRANE_HAVE_OFX_CSV
    CWindowInputQuestions questions;
    hooks.inputQuestions = &questions;
#endif
    // What the run learned is saved before its output replaces the old one,
    // so a crash in between keeps both the names and the old output.
    CString learnedError;
    // The hook merely notes a failed save; the message waits until the run is over.
    bool learnedFailed = false;
    hooks.beforeReplacement = [&] { learnedFailed = !SaveLearned(learnedError); };
#if VELTRANE_HAVE_LEDGER
    // Transactions converted before are put to the user before anything is
    // asked or written; what reached the output is recorded once it is in place.
    CDuplicateGuard guard(
        LedgerPathForProfile(), [](const std::vector<CRecordPrint>& duplicates) {
            CDuplicatesDlg question;
            question.SetDuplicates(duplicates);
            return question.Ask();
        },
        [](const CString& problem) {
            AfxMessageBoxFormat(IDS_LEDGER_UNUSABLE, STYLE_ERROR, HELP_TOPIC_MESSAGES, {problem});
        });
    // Begin has to be told the account before the watcher is handed out, because the ledger is
    // kept by account.
    hooks.recordWatcher = [&guard](const CString& creditCardAccount) {
        guard.Begin(creditCardAccount);
        return guard.Watcher();
    };
    // Reached only after the output is in place, so a cancelled run neither records transactions
    // nor adds its paths to the histories. The fields are refreshed last, from the members.
    hooks.afterReplacement = [this, &guard] {
        guard.RecordWritten(LedgerOutputName(OutputFile));
        SaveHistories();
        UpdateData(false);
    };
#else
    hooks.afterReplacement = [this] {
        SaveHistories();
        UpdateData(false);
    };
#endif
    // If the save inside the run failed, its error is reported afterwards and the save is not
    // tried again. After OutOfMemory nothing further is saved here; other results save the lists
    // once more.
    const ConvertResult result = RunConvertCommand(request, Lists, AccountGuesses, PayeeGuesses, PayeeAccounts, hooks);
    // A cancelled or failed run keeps what was learned before it ended.
    if (learnedFailed) ReportProfileError(learnedError);
    else if (result.status != ConvertStatus::OutOfMemory) SaveAssociations();
}

void CConverterDlg::OnEditBestGuesses() {
    CEditGuessesDlg dialog;
    dialog.SetLists(AccountGuesses, PayeeGuesses);
    // OK saves at once, without waiting for the window to close.
    if (dialog.DoModal() == IDOK) SaveAssociations();
}

// Checks the export file, the input and the account in that order, stops at the first one missing
// with a message, and then builds the report. The output field is not looked at, since a preview
// writes no file.
void CConverterDlg::OnPreview() {
    UpdateData(true);
    // The checks and the lists of a conversion, nothing of its writing.
    Lists.SetFileName(ExportFile);
    // The return value of Load is not needed, as IsLoaded is asked right after. Unlike typing in
    // the export field, this explicit request reports a file that is missing or cannot be loaded.
    try {
        Lists.Load();
    } catch (const CFileException& error) {
        Lists.Clear();
        AfxReportFileException(error);
        return;
    }
    if (!Lists.IsLoaded()) {
        AfxMessageBox(IDS_INVALID_EXPORT, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return;
    }
    if (InputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_INPUT, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return;
    }
    if (CreditCardAccount.IsEmpty()) {
        AfxMessageBox(IDS_PREVIEW_NO_CARD, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return;
    }
    // Lists of their own, read from the profile: what the preview makes them
    // learn is never saved, and the window's own lists stay as they are.
    CAssociationList accounts("AutoAccount"), payees("AutoPayee"), pairs("AutoAssocation");
    // Holds pointers to Lists and to the local lists, so all of them must stay alive until the
    // report is built.
    CResolutionReportInputs inputs;
    inputs.inputFile = InputFile;
    inputs.creditCardAccount = CreditCardAccount;
    inputs.lists = &Lists;
    inputs.autoAccount = &accounts;
    inputs.autoPayee = &payees;
    inputs.autoAssociation = &pairs;
#if VELTRANE_HAVE_LEDGER
    inputs.ledgerPath = LedgerPathForProfile();
#endif
#if VELTRANE_HAVE_OFX_CSV
    CWindowInputQuestions questions;
    inputs.inputQuestions = &questions;
#endif
    CResolutionReport report;
    const bool built = BuildResolutionReport(inputs, report);
    // Comes before the test of built, so a preview that failed halfway drops what it learned too.
    for (CAssociationList* list : {&accounts, &payees, &pairs}) list->DiscardChanges();
    // Earlier answers are cleared first; after a failed preview the next conversion has none to
    // reuse and asks again.
    PreviewedInput.Empty();
    PreviewAnswers = CInputSettings{};
    if (!built) return;
#if VELTRANE_HAVE_OFX_CSV
    // The path is kept beside the answers because OnConvert compares it with its own input before
    // using them.
    PreviewedInput = InputFile;
    PreviewAnswers = questions.Answers();
#endif
    CPreviewDlg preview;
    preview.SetReport(report);
    preview.DoModal();
}

// Removes the ledger records of the selected account in steps: count, confirm, delete, report. A
// failure or a refusal ends it at that step.
void CConverterDlg::OnForgetConverted() {
    UpdateData(true);
    if (CreditCardAccount.IsEmpty()) {
        AfxMessageBox(IDS_FORGET_NO_CARD, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return;
    }
#if !VELTRANE_HAVE_LEDGER
    AfxMessageBoxFormat(IDS_LEDGER_PROBLEM, STYLE_ERROR, HELP_TOPIC_MESSAGES,
                        {CString("The Windows build keeps no ledger of converted transactions")});
#else
    const CString ledger = LedgerPathForProfile();
    long long held = 0, removed = 0;
    CString problem;
    // Counting first gives the question its number and spares the user a confirmation when there
    // is nothing to remove.
    if (!CountConverted(ledger, CreditCardAccount, held, problem)) {
        AfxMessageBoxFormat(IDS_LEDGER_PROBLEM, STYLE_ERROR, HELP_TOPIC_MESSAGES, {SentenceStart(problem)});
        return;
    }
    if (held == 0) {
        AfxMessageBoxFormat(IDS_FORGET_NONE, STYLE_REPORT, HELP_TOPIC_MESSAGES, {CreditCardAccount});
        return;
    }
    if (AfxMessageBoxFormat(IDS_FORGET_CONFIRM, STYLE_WARN_QUESTION, HELP_TOPIC_MESSAGES, {held, CreditCardAccount}) !=
        IDYES)
        return;
    // Reports its own count in removed, and the closing message uses that instead of the number
    // counted before the question.
    if (!ForgetConverted(ledger, CreditCardAccount, removed, problem)) {
        AfxMessageBoxFormat(IDS_LEDGER_PROBLEM, STYLE_ERROR, HELP_TOPIC_MESSAGES, {SentenceStart(problem)});
        return;
    }
    AfxMessageBoxFormat(IDS_FORGET_DONE, STYLE_REPORT, HELP_TOPIC_MESSAGES, {removed, CreditCardAccount});
#endif
}

// Passes the three lists to SaveLists in a single call, so there is one result and one reason for
// them together. It shows no message, which lets the hook in OnConvert use it in the middle of a
// run.
bool CConverterDlg::SaveLearned(CString& reason) {
    return CAssociationList::SaveLists({&PayeeAccounts, &PayeeGuesses, &AccountGuesses}, reason);
}

// The same save with a message on failure, for callers outside a conversion run.
bool CConverterDlg::SaveAssociations() {
    CString reason;
    if (SaveLearned(reason)) return true;
    ReportProfileError(reason);
    return false;
}

// Shared by the folder and association saves. It stays silent when the profile was unreadable,
// because OnInitDialog has already said so, and puts "unknown error" in place of an empty reason.
void ReportProfileError(const CString& reason) {
    // A profile that could not be read was already named at the start.
    if (CString unreadable; ProfileUnreadable(unreadable)) return;
    AfxMessageBoxFormat(IDS_PROFILE_NOT_SAVED, STYLE_ERROR, HELP_TOPIC_MESSAGES,
                        {GetProfilePath(), reason.IsEmpty() ? CString("unknown error") : reason});
}
