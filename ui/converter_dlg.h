#pragma once
// The main window: the export file, the input and output files and the
// credit-card account, the Convert button, Edit Best Guesses and the About
// box. It owns the QuickBooks lists and the three association lists for the
// life of the program; runs and dialogs only borrow them.
#include "dialogs/dialog.h"
#include "engine/card_input.h"
#include "lists/quickbooks_lists.h"
#include "platform/cstring.h"
#include "resolution/association_list.h"

class CComboBox;
class CProfileEditor;

// Template 102 with menu 136, as data.
const DialogTemplate& ConverterTemplate();

// Control ids of template 102.
enum : int {
    IDC_CV_EXPORT_FILE = 1009,
    IDC_CV_BROWSE_EXPORT = 1005,
    IDC_CV_INPUT_FILE = 1006,
    IDC_CV_BROWSE_INPUT = 1002,
    IDC_CV_OUTPUT_FILE = 1007,
    IDC_CV_BROWSE_OUTPUT = 1003,
    IDC_CV_CREDIT_CARD = 1008,
    IDC_CV_CONVERT = 1004,
    IDC_CV_EDIT_GUESSES = 1029,
    IDC_CV_PREVIEW = 1030,
};

class CConverterDlg : public CDialog {
public:
    explicit CConverterDlg(CDialog* parent = nullptr);
    ~CConverterDlg() override;   // the association lists save themselves

    // Runs the window; when it has closed, closes the help window it opened.
    int DoModal() override;
    // Keeps only the plain topic number of context requests: the framework
    // adds an offset above 16 bits to dialog and message-box contexts.
    void WinHelp(unsigned long data, unsigned command = 1) override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnSysCommand(unsigned command) override;
    void OnMenuCommand(unsigned command) override;

    // Handlers.
    void OnBrowseExportFile();
    void OnBrowseInputFile();
    void OnBrowseOutputFile();
    void OnExportFileChanged();
    void OnConvert();
    void OnEditBestGuesses();
    void OnPreview();
    void OnForgetConverted();
    void OnAbout();
    void OnDestroy();
    void SetBrowseIcons();

    // Settings and histories (settings.cpp).
    void AddToHistory(const CString& prefix, const CString& value);
    void FillHistoryCombo(CComboBox& combo, const CString& prefix);
    void LoadHistories();
    void SaveHistories();
    void CheckFirstUse();
    CString FindQuickBooksFolder();

    // Writes what the three association lists learned to the profile now, in
    // one save (session end, termination, after a conversion); a failure is
    // shown and the names stay for the next save.
    bool SaveAssociations();

    CString OutputFile;
    CString InputFile;
    CString CreditCardAccount;
    CString ExportFile;
    int HistorySize = 4;
    CAssociationList AccountGuesses;
    CAssociationList PayeeGuesses;
    CAssociationList PayeeAccounts;
    CQuickBooksLists Lists;
    unsigned Icon;

private:
    // Button's field, profile entry of its folder and the file dialog to open.
    struct BrowseTarget {
        int comboId;
        CString* field;
        const char* folderEntry;
        bool openDialog;
        const char* defaultExtension;
        const char* filter;
        unsigned flags;
    };
    bool Browse(const BrowseTarget& target);
    // Saves the association lists; false with the reason, nothing shown.
    bool SaveLearned(CString& reason);
    // What the user answered about an OFX or CSV input in the last Preview:
    // the Convert of the same input file that follows asks none of it again.
    CString PreviewedInput;
    CInputSettings PreviewAnswers;
    void AddToHistory(CProfileEditor& profile, const CString& prefix, const CString& value);
};

// Shows that the profile could not be saved, and why.
void ReportProfileError(const CString& reason);

// The file dialog arguments of the three browse buttons.
inline constexpr const char* kQuickBooksFilter = "QuickBooks Files (*.iif)|*.iif||";
inline constexpr const char* kInputFilter =
    "Statement Files (*.qif *.qfx *.ofx *.csv)|*.qif;*.qfx;*.ofx;*.csv|All Files (*.*)|*.*||";
