#pragma once
// "Select Payee and/or Expense Account": shows one transaction whose vendor or
// account could not be resolved, beside the vendor and account lists with the
// best guesses preselected. It only keeps the user's choice in its members;
// the caller reads them after DoModal. Refresh and Edit Best Guesses are the
// two buttons that act on the borrowed lists at once.
#include "dialogs/dialog.h"
#include "platform/cstring.h"

class CQifTransaction;
class CQuickBooksLists;
class CAssociationList;
struct CNameQuestion;
struct CRecordTexts;

// Template 129, as data.
const DialogTemplate& SelectNameTemplate();

// Control ids of template 129.
enum : int {
    IDC_SN_PROGRESS = 1061,
    IDC_SN_PAYEE_LIST = 1032,
    IDC_SN_ACCOUNT_LIST = 1026,
    IDC_SN_ACCOUNT = 1008,
    IDC_SN_ADDRESS1 = 1013,
    IDC_SN_ADDRESS2 = 1014,
    IDC_SN_ADDRESS3 = 1015,
    IDC_SN_AMOUNT = 1016,
    IDC_SN_CATEGORY = 1017,
    IDC_SN_CLEARED = 1018,
    IDC_SN_DATE = 1010,
    IDC_SN_MEMO = 1019,
    IDC_SN_NUMBER = 1020,
    IDC_SN_PAYEE = 1021,
    IDC_SN_SPLIT_AMOUNT = 1023,
    IDC_SN_SPLIT_CATEGORY = 1022,
    IDC_SN_SPLIT_MEMO = 1012,
    IDC_SN_ASSOCIATE_ACCOUNT = 1027,
    IDC_SN_ASSOCIATE_PAYEE = 1024,
    IDC_SN_ACCOUNT_GUESS = 1025,
    IDC_SN_PAYEE_GUESS = 1028,
    IDC_SN_SHOW_EXPENSE_ONLY = 1043,
    IDC_SN_PROGRESS_TEXT = 1062,
    IDC_SN_IGNORE = 1009,
    IDC_SN_REFRESH = 1031,
    IDC_SN_EDIT_GUESSES = 1029,
};

class CSelectNameDlg : public CDialog {
public:
    explicit CSelectNameDlg(CDialog* parent = nullptr);
    ~CSelectNameDlg() override;

    // Filled before DoModal: all at once from a run's question, or by the
    // setters below in this order.
    void SetQuestion(const CNameQuestion& question);
    void SetTransaction(const CQifTransaction& transaction);
    void SetRecordTexts(const CRecordTexts& record);
    void SetQuickBooksLists(CQuickBooksLists& lists);
    void SetGuesses(const CString& payeeGuess, const CString& accountGuess);
    // A value as the dialog shows it: at most kShownMax bytes, then "...".
    static constexpr size_t kShownMax = 64 * 1024;
    static CString Shown(std::string_view value);
    void SetAssociateOptions(bool associatePayee, bool associateAccount);
    void SetAssociationLists(CAssociationList& accountGuesses, CAssociationList& payeeGuesses,
                             CAssociationList& payeeAccounts);
    void SetProgress(int readCount, int totalCount);

    // Read after DoModal returned OK; both are empty after Ignore.
    CString GetSelectedAccount() const { return SelectedAccount; }
    CString GetSelectedPayee() const { return SelectedPayee; }

    // Handlers and steps; public so the caller's tests can reach them.
    // The dialog opens at the size the user last gave it; a new size is
    // remembered in the profile when it closes.
    int DoModal() override;
    void OnShowWindow() override;
    void WinHelp(unsigned long data, unsigned command = 1) override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnIgnore();
    void OnEditBestGuesses();
    void OnRefresh();
    void OnSelchangeAccountList();
    void OnSelchangePayeeList();
    void OnDblclkPayeeList();
    void OnDblclkAccountList();
    void OnShowExpenseOnly();
    void SelectBestGuesses();
    int FindInAccountList(const CString& text) const;
    int FindInPayeeList(const CString& text) const;
    void UpdateOkButton();

    CProgressCtrl Progress;
    CListBox PayeeList;
    CListBox AccountList;
    CString Account;
    CString Address1;
    CString Address2;
    CString Address3;
    CString Amount;
    CString Category;
    CString Cleared;
    CString Date;
    CString Memo;
    CString Number;
    CString Payee;
    CString SplitAmount;
    CString SplitCategory;
    CString SplitMemo;
    int AssociateAccount = 0;   // 0 or 1
    int AssociatePayee = 0;
    CString AccountGuess;
    CString PayeeGuess;
    int ShowExpenseOnly = 0;
    CString ProgressText;
    int ReadCount = 0;
    int TotalCount = 0;
    CAssociationList* AccountGuesses = nullptr;   // borrowed
    CAssociationList* PayeeGuesses = nullptr;
    CAssociationList* PayeeAccounts = nullptr;
    CString SelectedAccount;
    CString SelectedPayee;
    CQuickBooksLists* Lists = nullptr;   // borrowed

private:
    void FillAccountList();
    void FillPayeeList();
    void EnableOk(bool enable);
    bool BothSelected() const;
    void AcceptIfBothSelected();
    CString RememberedAccount(const CString& vendor) const;
    int shownWidth_ = 0, shownHeight_ = 0;   // the size it opened at; 0: not shown
    int FindIn(const CListBox& list, const CString& text) const;
};

// "Converted 3 transactions out of 10.": how far a run has come.
CString ProgressSentence(int readCount, int totalCount);
