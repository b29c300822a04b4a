#include "ui/select_name_dlg.h"

#include <cstdio>
#include <string>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/format.h"
#include "resolution/association_list.h"
#include "ui/edit_guesses_dlg.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

constexpr unsigned kListStyle = LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
constexpr unsigned kButtonStyle = WS_TABSTOP;
constexpr unsigned kCheckStyle = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr unsigned kReadOnlyStyle = ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// The transaction display: edit id and its label, row by row (top to bottom).
struct DisplayRow {
    int id;
    const char* label;   // nullptr: a continuation line without a label
};
constexpr DisplayRow kDisplayRows[] = {
    {IDC_SN_DATE, "Date:"},           {IDC_SN_AMOUNT, "Amount:"},
    {IDC_SN_CATEGORY, "Category:"},   {IDC_SN_MEMO, "Memo:"},
    {IDC_SN_PAYEE, "Payee:"},         {IDC_SN_NUMBER, "Number:"},
    {IDC_SN_ACCOUNT, "Account:"},     {IDC_SN_ADDRESS1, "Address:"},
    {IDC_SN_ADDRESS2, nullptr},       {IDC_SN_ADDRESS3, nullptr},
    {IDC_SN_CLEARED, "Cleared:"},     {IDC_SN_SPLIT_CATEGORY, "Split Category:"},
    {IDC_SN_SPLIT_MEMO, "Split Memo:"}, {IDC_SN_SPLIT_AMOUNT, "Split Amount:"},
};
constexpr int kDisplayTop = 22;
constexpr int kDisplayStep = 12;
// "Split Category:" needs 48 units in the fonts we draw with.
constexpr int kLabelX = 245, kLabelWidth = 48;
constexpr int kDisplayX = 294, kDisplayWidth = 111;

// How the parts follow a larger dialog (halves of the growth, ControlGrowth):
// the two lists take all of it and share the width; what is below them moves
// down, what is right of them moves right.
constexpr ControlGrowth kVendorColumn{0, 0, 1, 2}, kAccountColumn{1, 0, 2, 2};
constexpr ControlGrowth kBelowVendors{0, 2, 1, 2}, kBelowAccounts{1, 2, 2, 2};
constexpr ControlGrowth kBottomLeft{0, 2, 0, 2}, kBottomRight{2, 2, 2, 2}, kRight{2, 0, 2, 0};
constexpr ControlGrowth kAboveAccounts{1, 0, 1, 0}, kBelowAccountsLabel{1, 2, 1, 2}, kAcross{0, 0, 2, 0};

// The size the user gave the dialog, in dialog units ("width,height").
constexpr const char* kSizeEntry = "SelectDialogSize";
// No remembered size beyond this many times the template's is believed.
constexpr int kMostGrowth = 8;

ControlTemplate Control(int id, ControlKind kind, const char* text, int x, int y, int cx, int cy,
                        unsigned style = 0) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    return c;
}

DialogTemplate BuildTemplate() {
    DialogTemplate t;
    t.resourceId = IDD_SELECT_NAME;
    t.caption = "Select Payee and/or Expense Account";
    t.cx = 414;
    t.cy = 253;
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    // A sizing border, so that long names can be shown whole.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | WS_THICKFRAME;

    using K = ControlKind;
    auto add = [&t](const ControlTemplate& control, ControlGrowth grow = {}) {
        t.controls.push_back(control);
        t.growth.push_back(grow);
    };
    // Windows cuts a list box down to whole items, which kept these clear of
    // the best-guess row below; drawn at full height they would run into it.
    add(Control(IDC_SN_PAYEE_LIST, K::ListBox, "", 2, 46, 117, 150, kListStyle), kVendorColumn);
    add(Control(IDC_SN_ACCOUNT_LIST, K::ListBox, "", 121, 46, 117, 150, kListStyle), kAccountColumn);
    add(Control(IDC_SN_SHOW_EXPENSE_ONLY, K::CheckBox, "&Show Expense Only", 158, 35, 79, 10, kCheckStyle), kRight);
    add(Control(IDC_SN_ASSOCIATE_PAYEE, K::CheckBox, "Always Associate Best Payee Guess With This Payee",
                2, 209, 114, 20, kCheckStyle | BS_MULTILINE), kBelowVendors);   // clear of the guesses above
    add(Control(IDC_SN_ASSOCIATE_ACCOUNT, K::CheckBox,
                "Always Associate Best Account Guess With This Account", 121, 209, 116, 20,
                kCheckStyle | BS_MULTILINE), kBelowAccounts);
    add(Control(IDOK, K::PushButton, "OK", 2, 232, 50, 14, kButtonStyle | BS_DEFPUSHBUTTON), kBottomLeft);
    add(Control(IDC_SN_IGNORE, K::PushButton, "&Ignore", 54, 232, 50, 14, kButtonStyle), kBottomLeft);
    add(Control(IDCANCEL, K::PushButton, "Cancel", 106, 232, 50, 14, kButtonStyle), kBottomLeft);
    add(Control(ID_HELP, K::PushButton, "&Help", 158, 232, 50, 14, kButtonStyle), kBottomLeft);
    add(Control(IDC_SN_REFRESH, K::PushButton, "&Refresh Account && Payee Lists", 226, 232, 103, 14,
                kButtonStyle), kBottomRight);
    add(Control(IDC_SN_EDIT_GUESSES, K::PushButton, "&Edit Best Guesses...", 332, 232, 79, 14,
                kButtonStyle), kBottomRight);
    int y = kDisplayTop;
    for (const DisplayRow& row : kDisplayRows) {
        add(Control(row.id, K::Edit, "", kDisplayX, y, kDisplayWidth, 12, kReadOnlyStyle), kRight);
        y += kDisplayStep;
    }
    add(Control(-1, K::Static,
                "The payee and/or expense account for this transaction could not be found. Please "
                "choose one from the list below, or click Ignore to ignore this transaction.",
                2, 7, 237, 26), kAcross);
    y = kDisplayTop;
    for (const DisplayRow& row : kDisplayRows) {
        if (row.label) add(Control(-1, K::Static, row.label, kLabelX, y, kLabelWidth, 8), kRight);
        y += kDisplayStep;
    }
    // The frame stops short of the progress row, so that the progress sentence
    // has room for a second line (six-digit counts).
    add(Control(-1, K::GroupBox, "Imported Transaction from QIF File:", 242, 7, 169, 190), kRight);
    add(Control(-1, K::Static, "Best Guess:", 2, 197, 39, 8, SS_LEFTNOWORDWRAP), kBottomLeft);
    add(Control(IDC_SN_ACCOUNT_GUESS, K::Edit, "", 169, 197, 69, 12, kReadOnlyStyle), kBelowAccounts);
    add(Control(-1, K::Static, "Payees From QuickBooks\xC2\xAE:", 2, 36, 90, 8));
    add(Control(-1, K::Static, "Accounts:", 122, 36, 33, 8), kAboveAccounts);
    add(Control(IDC_SN_PAYEE_GUESS, K::Edit, "", 48, 197, 70, 12, kReadOnlyStyle), kBelowVendors);
    add(Control(-1, K::Static, "Best Guess:", 122, 197, 39, 8, SS_LEFTNOWORDWRAP), kBelowAccountsLabel);
    add(Control(IDC_SN_PROGRESS, K::ProgressBar, "", 243, 216, 168, 9, WS_BORDER), kBottomRight);
    add(Control(-1, K::Static, "Progress:", 243, 199, 30, 8), kBottomRight);
    add(Control(IDC_SN_PROGRESS_TEXT, K::Static, "Converted 0 transactions out of 0...", 275, 199, 136, 16),
        kBottomRight);
    return t;
}

}  // namespace

const DialogTemplate& SelectNameTemplate() {
    static const DialogTemplate tpl = BuildTemplate();
    return tpl;
}

CSelectNameDlg::CSelectNameDlg(CDialog* parent) : CDialog(SelectNameTemplate(), parent) {
    OnNotify(IDC_SN_IGNORE, NotifyCode::Clicked, [this] { OnIgnore(); });
    OnNotify(IDC_SN_EDIT_GUESSES, NotifyCode::Clicked, [this] { OnEditBestGuesses(); });
    OnNotify(IDC_SN_REFRESH, NotifyCode::Clicked, [this] { OnRefresh(); });
    OnNotify(IDC_SN_ACCOUNT_LIST, NotifyCode::SelChange, [this] { OnSelchangeAccountList(); });
    OnNotify(IDC_SN_PAYEE_LIST, NotifyCode::SelChange, [this] { OnSelchangePayeeList(); });
    OnNotify(IDC_SN_PAYEE_LIST, NotifyCode::DblClk, [this] { OnDblclkPayeeList(); });
    OnNotify(IDC_SN_ACCOUNT_LIST, NotifyCode::DblClk, [this] { OnDblclkAccountList(); });
    OnNotify(IDC_SN_SHOW_EXPENSE_ONLY, NotifyCode::Clicked, [this] { OnShowExpenseOnly(); });
}

CSelectNameDlg::~CSelectNameDlg() = default;

void CSelectNameDlg::OnShowWindow() {
    // The size the user last gave it; only a window on screen reads it.
    const CString stored = TrimBlanks(ReadSetting(kSizeEntry));
    int cx = 0, cy = 0;
    char end = 0;
    const DialogTemplate& t = Template();
    if (std::sscanf(stored.c_str(), "%d,%d%c", &cx, &cy, &end) == 2 && cx <= kMostGrowth * t.cx &&
        cy <= kMostGrowth * t.cy)
        SetDialogSize(cx, cy);
    shownWidth_ = DialogWidth();
    shownHeight_ = DialogHeight();
}

int CSelectNameDlg::DoModal() {
    const int result = CDialog::DoModal();
    // Saved only when the user changed it, so a run of many prompts does not
    // write the profile for each.
    if (shownWidth_ > 0 && (DialogWidth() != shownWidth_ || DialogHeight() != shownHeight_))
        WriteSetting(kSizeEntry, FormatMessageText("%1!d!,%2!d!", {static_cast<long long>(DialogWidth()),
                                                                   static_cast<long long>(DialogHeight())}));
    return result;
}

void CSelectNameDlg::SetQuestion(const CNameQuestion& q) {
    SetRecordTexts(q.record);
    Lists = q.lists;
    SetGuesses(q.payeeGuess, q.accountGuess);   // it trims them
    SetAssociateOptions(q.options.associatePayee, q.options.associateAccount);
    ShowExpenseOnly = q.options.showExpenseOnly ? 1 : 0;
    AccountGuesses = q.accountGuesses;
    PayeeGuesses = q.payeeGuesses;
    PayeeAccounts = q.payeeAccounts;
    SetProgress(q.readCount, q.totalCount);
}

void CSelectNameDlg::SetTransaction(const CQifTransaction& t) { SetRecordTexts(RecordTextsOf(t)); }

void CSelectNameDlg::SetRecordTexts(const CRecordTexts& t) {
    Account = Shown(t.account);
    Address1 = Shown(t.address1);
    Address2 = Shown(t.address2);
    Address3 = Shown(t.address3);
    Amount = Shown(t.amount);
    Category = Shown(t.category);
    Cleared = Shown(t.cleared);
    Date = Shown(t.date);
    Memo = Shown(t.memo);
    Number = Shown(t.number);
    Payee = Shown(t.payee);
    SplitCategory = Shown(t.splitCategory);
    SplitMemo = Shown(t.splitMemo);
    SplitAmount = Shown(t.splitAmount);
    if (t.splitCount > 1) SplitAmount += " (1 of " + std::to_string(t.splitCount) + ")";
}

void CSelectNameDlg::SetQuickBooksLists(CQuickBooksLists& lists) { Lists = &lists; }

void CSelectNameDlg::SetGuesses(const CString& payeeGuess, const CString& accountGuess) {
    PayeeGuess = Shown(TrimBlanks(payeeGuess));
    AccountGuess = Shown(TrimBlanks(accountGuess));
}

CString CSelectNameDlg::Shown(std::string_view value) {
    // Nobody reads a megabyte in a dialog, and every shown copy of a huge
    // value would cost its size again; no QuickBooks name comes near this.
    if (value.size() <= kShownMax) return CString(value);
    return CString(value.substr(0, kShownMax)) + "...";
}

void CSelectNameDlg::SetAssociateOptions(bool associatePayee, bool associateAccount) {
    AssociatePayee = associatePayee ? 1 : 0;
    AssociateAccount = associateAccount ? 1 : 0;
}

void CSelectNameDlg::SetAssociationLists(CAssociationList& accountGuesses, CAssociationList& payeeGuesses,
                                         CAssociationList& payeeAccounts) {
    AccountGuesses = &accountGuesses;
    PayeeGuesses = &payeeGuesses;
    PayeeAccounts = &payeeAccounts;
}

void CSelectNameDlg::SetProgress(int readCount, int totalCount) {
    ReadCount = readCount;
    TotalCount = totalCount;
    ProgressText = ProgressSentence(readCount, totalCount);
}

CString ProgressSentence(int readCount, int totalCount) {
    return FormatMessageText("Converted %1!d! %2!s! out of %3!d!.",
                             {static_cast<long long>(readCount),
                              CString(readCount == 1 ? "transaction" : "transactions"),
                              static_cast<long long>(totalCount)});
}

void CSelectNameDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SN_PROGRESS, Progress);
    DDX_Control(pDX, IDC_SN_PAYEE_LIST, PayeeList);
    DDX_Control(pDX, IDC_SN_ACCOUNT_LIST, AccountList);
    DDX_Text(pDX, IDC_SN_ACCOUNT, Account);
    DDX_Text(pDX, IDC_SN_ADDRESS1, Address1);
    DDX_Text(pDX, IDC_SN_ADDRESS2, Address2);
    DDX_Text(pDX, IDC_SN_ADDRESS3, Address3);
    DDX_Text(pDX, IDC_SN_AMOUNT, Amount);
    DDX_Text(pDX, IDC_SN_CATEGORY, Category);
    DDX_Text(pDX, IDC_SN_CLEARED, Cleared);
    DDX_Text(pDX, IDC_SN_DATE, Date);
    DDX_Text(pDX, IDC_SN_MEMO, Memo);
    DDX_Text(pDX, IDC_SN_NUMBER, Number);
    DDX_Text(pDX, IDC_SN_PAYEE, Payee);
    DDX_Text(pDX, IDC_SN_SPLIT_AMOUNT, SplitAmount);
    DDX_Text(pDX, IDC_SN_SPLIT_CATEGORY, SplitCategory);
    DDX_Text(pDX, IDC_SN_SPLIT_MEMO, SplitMemo);
    DDX_Check(pDX, IDC_SN_ASSOCIATE_ACCOUNT, AssociateAccount);
    DDX_Check(pDX, IDC_SN_ASSOCIATE_PAYEE, AssociatePayee);
    DDX_Text(pDX, IDC_SN_ACCOUNT_GUESS, AccountGuess);
    DDX_Text(pDX, IDC_SN_PAYEE_GUESS, PayeeGuess);
    DDX_Check(pDX, IDC_SN_SHOW_EXPENSE_ONLY, ShowExpenseOnly);
    DDX_Text(pDX, IDC_SN_PROGRESS_TEXT, ProgressText);
}

bool CSelectNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillAccountList();
    FillPayeeList();
    EnableOk(false);
    SelectBestGuesses();
    // 32-bit bounds: a run of more than 65,535 records still fills the bar in
    // proportion.
    Progress.SetRange32(0, TotalCount);
    Progress.SetPos(ReadCount);
    return true;
}

void CSelectNameDlg::FillAccountList() {
    if (!Lists) {
        AccountList.ResetContent();
        return;
    }
    if (ShowExpenseOnly == 1)
        Lists->FillAccountListOfType(AccountList, "EXP");
    else
        Lists->FillAccountList(AccountList);
}

void CSelectNameDlg::FillPayeeList() {
    if (!Lists) {
        PayeeList.ResetContent();
        return;
    }
    Lists->FillVendorList(PayeeList);
}

void CSelectNameDlg::EnableOk(bool enable) {
    if (CWndControl* ok = GetDlgItem(IDOK)) ok->EnableWindow(enable);
}

// The lists filled both list boxes and know their items' positions.
int CSelectNameDlg::FindIn(const CListBox& list, const CString& text) const {
    return Lists ? Lists->FindInShown(list, text) : CQuickBooksLists::FindInShownByWalk(list, text);
}

int CSelectNameDlg::FindInAccountList(const CString& text) const { return FindIn(AccountList, text); }

int CSelectNameDlg::FindInPayeeList(const CString& text) const { return FindIn(PayeeList, text); }

void CSelectNameDlg::SelectBestGuesses() {
    int index = FindInAccountList(AccountGuess);
    if (index != LB_ERR) {
        AccountList.SetCurSel(index);
        OnSelchangeAccountList();
    }
    index = FindInPayeeList(PayeeGuess);
    if (index != LB_ERR) {
        PayeeList.SetCurSel(index);
        OnSelchangePayeeList();
    }
}

void CSelectNameDlg::OnSelchangeAccountList() {
    const int index = AccountList.GetCurSel();
    if (index != LB_ERR) SelectedAccount = AccountList.GetText(index);
    UpdateOkButton();
}

CString CSelectNameDlg::RememberedAccount(const CString& vendor) const {
    if (!PayeeAccounts) return CString();
    CString account = PayeeAccounts->Lookup(vendor);
    // The list shows a quoted vendor without its quotes, but the pairs are
    // keyed by the name as the export file spells it.
    if (account.IsEmpty() && Lists) {
        const CString stored = Lists->FindVendor(vendor);
        if (!stored.IsEmpty() && stored != vendor) account = PayeeAccounts->Lookup(stored);
    }
    return account;
}

void CSelectNameDlg::OnSelchangePayeeList() {
    const int index = PayeeList.GetCurSel();
    if (index != LB_ERR) {
        SelectedPayee = PayeeList.GetText(index);
        const CString account = RememberedAccount(SelectedPayee);
        if (!account.IsEmpty()) {
            const int found = FindInAccountList(account);
            if (found != LB_ERR) {
                AccountList.SetCurSel(found);
                OnSelchangeAccountList();
            }
        }
    }
    UpdateOkButton();
}

bool CSelectNameDlg::BothSelected() const {
    return PayeeList.GetCurSel() != LB_ERR && AccountList.GetCurSel() != LB_ERR;
}

void CSelectNameDlg::UpdateOkButton() { EnableOk(BothSelected()); }

void CSelectNameDlg::AcceptIfBothSelected() {
    if (BothSelected()) OnOK();
}

void CSelectNameDlg::OnDblclkPayeeList() { AcceptIfBothSelected(); }

void CSelectNameDlg::OnDblclkAccountList() { AcceptIfBothSelected(); }

void CSelectNameDlg::OnIgnore() {
    SelectedAccount.Empty();
    SelectedPayee.Empty();
    OnOK();
}

void CSelectNameDlg::OnRefresh() {
    // A failed reload is not reported: the lists show what the load left.
    if (Lists) Lists->Load();
    FillAccountList();
    FillPayeeList();
    SelectBestGuesses();
    EnableOk(false);
}

void CSelectNameDlg::OnShowExpenseOnly() {
    UpdateData(true);
    FillAccountList();
    SelectBestGuesses();
}

void CSelectNameDlg::OnEditBestGuesses() {
    if (!AccountGuesses || !PayeeGuesses) return;
    CEditGuessesDlg dlg(this);
    dlg.SetLists(*AccountGuesses, *PayeeGuesses);
    dlg.DoModal();
}

void CSelectNameDlg::WinHelp(unsigned long data, unsigned command) {
    // Every topic asked for by context is this dialog's own, as a plain
    // number: that is how the help file keys its topics.
    if (command == HELP_CONTEXT) data = IDD_SELECT_NAME;
    CDialog::WinHelp(data, command);
}
