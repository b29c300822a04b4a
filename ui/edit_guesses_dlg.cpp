/*
 * Shows two borrowed association lists, guesses to accounts and guesses to payees, and removes
 * entries from them. SetLists comes first, then the dialog is run; DoDataExchange binds the list
 * boxes and OnInitDialog fills them. Each removal changes the association list itself and then
 * refills both boxes, because a line's position is the only link between a box and its list.
 * Nothing is kept back for a later OK, so closing the dialog does not undo a removal.
 */
#include "ui/edit_guesses_dlg.h"

#include "dialogs/msgbox.h"
#include "ui/resources.h"

namespace {

// LBS_EXTENDEDSEL lets the user mark several lines, with Shift or Ctrl, and remove them in one go.
constexpr unsigned kGuessListStyle = LBS_NOTIFY | LBS_EXTENDEDSEL | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;

// Adds the pairs in index order, unsorted, so that line i stays association i; RemoveSelected
// depends on this. Without a list the box is emptied.
void FillFrom(CListBox& list, const CAssociationList* associations) {
    CStringArray lines;
    if (associations)
        for (int i = 0; i < associations->GetCount(); ++i)
            lines.Add(associations->GetKey(i) + " --> " + associations->GetValue(i));
    list.SetItems(lines);   // one step, however many pairs
}

// From the last line down, so the positions still to visit stay valid.
void RemoveSelected(const CListBox& list, CAssociationList* associations) {
    if (!associations) return;
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetSel(i) > 0 && i < associations->GetCount()) associations->RemoveAt(i);
}

// Any answer other than Yes counts as a refusal.
bool ConfirmRemoveAll(unsigned question) {
    return AfxMessageBox(question, STYLE_QUESTION, HELP_TOPIC_MESSAGES) == IDYES;
}

}  // namespace

// Made on the first call and kept for the life of the program, so the returned reference stays
// valid. Both halves have the same layout, and the button that closes the dialog carries IDOK.
const DialogTemplate& EditGuessesTemplate() {
    using K = ControlKind;
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.resourceId = IDD_EDIT_GUESSES;
        t.caption = "Edit Best Guesses";
        t.cx = 292;
        t.cy = 255;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
        t.controls = {
            {CEditGuessesDlg::IDC_ACCOUNT_GUESS_LIST, K::ListBox, "", 14, 40, 264, 52, kGuessListStyle, 0},
            {CEditGuessesDlg::IDC_REMOVE_ACCOUNT_GUESSES, K::PushButton, "&Remove", 78, 97, 50, 14, WS_TABSTOP, 0},
            {CEditGuessesDlg::IDC_REMOVE_ALL_ACCOUNT_GUESSES, K::PushButton, "Remove &All", 164, 97, 50, 14, WS_TABSTOP, 0},
            {CEditGuessesDlg::IDC_PAYEE_GUESS_LIST, K::ListBox, "", 14, 156, 264, 52, kGuessListStyle, 0},
            {CEditGuessesDlg::IDC_REMOVE_PAYEE_GUESSES, K::PushButton, "&Remove", 77, 211, 50, 14, WS_TABSTOP, 0},
            {CEditGuessesDlg::IDC_REMOVE_ALL_PAYEE_GUESSES, K::PushButton, "Remove &All", 163, 211, 50, 14, WS_TABSTOP, 0},
            {IDOK, K::PushButton, "Close", 90, 234, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
            {static_cast<int>(ID_HELP), K::PushButton, "&Help", 150, 234, 50, 14, WS_TABSTOP, 0},
            {-1, K::Static,
             "The following conversions between guesses and expense accounts will always take place "
             "automatically.  Remove all elements from this list that are incorrect.",
             14, 18, 265, 20, 0, 0},
            {-1, K::Static,
             "The following conversions between guesses and payees will always take place automatically.  "
             "Remove all elements from this list that are incorrect.",
             13, 133, 266, 18, 0, 0},
            {-1, K::GroupBox, "Guesses --> Expense Accounts", 7, 7, 278, 110, 0, 0},
            {-1, K::GroupBox, "Guesses --> Payees", 7, 120, 278, 110, 0, 0},
        };
        return t;
    }();
    return tpl;
}

CEditGuessesDlg::CEditGuessesDlg(CDialog* parent) : CDialog(EditGuessesTemplate(), parent) {
    OnNotify(IDC_REMOVE_ACCOUNT_GUESSES, NotifyCode::Clicked, [this] { OnRemoveAccountGuesses(); });
    OnNotify(IDC_REMOVE_PAYEE_GUESSES, NotifyCode::Clicked, [this] { OnRemovePayeeGuesses(); });
    OnNotify(IDC_REMOVE_ALL_ACCOUNT_GUESSES, NotifyCode::Clicked, [this] { OnRemoveAllAccountGuesses(); });
    OnNotify(IDC_REMOVE_ALL_PAYEE_GUESSES, NotifyCode::Clicked, [this] { OnRemoveAllPayeeGuesses(); });
}

CEditGuessesDlg::~CEditGuessesDlg() = default;

// Keeps only the addresses. To be called before the dialog is shown, since OnInitDialog fills the
// boxes through them; until then they are null, the boxes stay empty and removals do nothing.
void CEditGuessesDlg::SetLists(CAssociationList& accountGuesses, CAssociationList& payeeGuesses) {
    AccountGuesses = &accountGuesses;
    PayeeGuesses = &payeeGuesses;
}

// Binds the two members to their controls. Filling and removing work through these members, not
// through the control ids.
void CEditGuessesDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAYEE_GUESS_LIST, PayeeGuessList);
    DDX_Control(pDX, IDC_ACCOUNT_GUESS_LIST, AccountGuessList);
}

bool CEditGuessesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Comes after the base class's part, because the list box members must be bound to their
    // controls before they can be filled.
    FillLists();
    return true;
}

// Refills both boxes even if only one list changed, so each handler can end with the same call and
// the lines match the associations again.
void CEditGuessesDlg::FillLists() {
    FillFrom(AccountGuessList, AccountGuesses);
    FillFrom(PayeeGuessList, PayeeGuesses);
}

void CEditGuessesDlg::OnRemoveAccountGuesses() {
    // The selection has to be read before FillLists replaces the lines it belongs to.
    RemoveSelected(AccountGuessList, AccountGuesses);
    FillLists();
}

void CEditGuessesDlg::OnRemovePayeeGuesses() {
    RemoveSelected(PayeeGuessList, PayeeGuesses);
    FillLists();
}

void CEditGuessesDlg::OnRemoveAllAccountGuesses() {
    // Asked before anything is touched, as there is no way back from RemoveAll in this dialog. The
    // selection plays no part: the whole list goes.
    if (!ConfirmRemoveAll(IDS_CONFIRM_REMOVE_ACCOUNTS)) return;
    if (AccountGuesses) AccountGuesses->RemoveAll();
    FillLists();
}

void CEditGuessesDlg::OnRemoveAllPayeeGuesses() {
    // The same order as for the accounts, with a question of its own; the account associations are
    // left alone.
    if (!ConfirmRemoveAll(IDS_CONFIRM_REMOVE_PAYEES)) return;
    if (PayeeGuesses) PayeeGuesses->RemoveAll();
    FillLists();
}
