#pragma once
// "Edit Best Guesses": shows the remembered account and payee associations
// and removes wrong ones. It borrows both lists; removals take effect in them
// at once.
#include "dialogs/dialog.h"
#include "resolution/association_list.h"

const DialogTemplate& EditGuessesTemplate();

class CEditGuessesDlg : public CDialog {
public:
    enum : int {
        IDC_ACCOUNT_GUESS_LIST = 1011, IDC_REMOVE_ACCOUNT_GUESSES = 1028, IDC_REMOVE_ALL_ACCOUNT_GUESSES = 1033,
        IDC_PAYEE_GUESS_LIST = 1029, IDC_REMOVE_PAYEE_GUESSES = 1030, IDC_REMOVE_ALL_PAYEE_GUESSES = 1034,
    };

    explicit CEditGuessesDlg(CDialog* parent = nullptr);
    ~CEditGuessesDlg() override;

    // Both lists must outlive the dialog.
    void SetLists(CAssociationList& accountGuesses, CAssociationList& payeeGuesses);

    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

    // Line i of a list box shows association i of its list.
    void FillLists();
    void OnRemoveAccountGuesses();
    void OnRemovePayeeGuesses();
    void OnRemoveAllAccountGuesses();
    void OnRemoveAllPayeeGuesses();

    CListBox PayeeGuessList;
    CListBox AccountGuessList;

private:
    CAssociationList* AccountGuesses = nullptr;
    CAssociationList* PayeeGuesses = nullptr;
};
