#pragma once
// The chart of accounts and the vendor list of a QuickBooks list export.
#include <map>
#include <memory>

#include "dialogs/dialog.h"
#include "lists/name_index.h"
#include "platform/cstring.h"

class CQuickBooksAccount : public CObject {
public:
    CQuickBooksAccount(CString type, CString name) : Type(std::move(type)), Name(std::move(name)) {}
    ~CQuickBooksAccount() override = default;
    CString Type;   // ACCNTTYPE exactly as written, e.g. "EXP", "CCARD"
    CString Name;   // NAME exactly as written
};

class CQuickBooksVendor : public CObject {
public:
    explicit CQuickBooksVendor(CString name) : Name(std::move(name)) {}
    ~CQuickBooksVendor() override = default;
    CString Name;   // NAME exactly as written, enclosing quotes included
};

class CQuickBooksLists : public CObject {
public:
    CQuickBooksLists();
    ~CQuickBooksLists() override;

    void SetFileName(const CString& fileName);
    const CString& GetFileName() const { return FileName; }
    bool Load();
    bool IsLoaded() const { return Loaded; }
    void Clear();

    CString FindAccount(const CString& name) const;
    // FindAccount and FindVendor as views of the stored names, valid until
    // the lists change: no copy.
    std::string_view FindAccountName(const CString& name) const;
    std::string_view FindVendorName(const CString& name) const;
    // A hint that FindAccount(name) comes soon; changes nothing.
    void PrefetchAccount(const CString& name) const;
    int FindVendorIndex(const CString& name) const;
    CString FindVendor(const CString& name) const;
    // The same hint for FindVendor(name).
    void PrefetchVendor(const CString& name) const;
    CString GuessVendor(const CString& text) const;
    CString GuessAccount(const CString& text) const;

    // The names to show, in file order (the control sorts if its style says so).
    CStringArray AccountNames() const;
    CStringArray AccountNamesOfType(const CString& type) const;
    CStringArray VendorDisplayNames() const;   // outer quote characters removed
    void FillAccountList(CListBox& list) const;
    void FillAccountListOfType(CListBox& list, const CString& type) const;
    void FillAccountComboOfType(CComboBox& combo, const CString& type) const;
    void FillVendorList(CListBox& list) const;
    // The position of the first item of the list box whose comparison form
    // holds the text's; LB_ERR for none and for a text of blanks. A list
    // box filled by this object since its last change is answered by one
    // scan of its items folded together, any other by a walk.
    int FindInShown(const CListBox& list, const CString& text) const;
    static int FindInShownByWalk(const CListBox& list, const CString& text);

    int GetAccountCount() const { return Accounts.GetSize(); }
    const CQuickBooksAccount& GetAccount(int i) const { return *Accounts.GetAt(i); }
    int GetVendorCount() const { return Vendors.GetSize(); }
    const CQuickBooksVendor& GetVendor(int i) const { return *Vendors.GetAt(i); }

    // Internal steps of Load, public for tests.
    bool ReadAccounts();
    bool ReadVendors();
    void ParseAccountHeader(std::string_view line);
    void ParseVendorHeader(std::string_view line);
    void AddAccount(std::string_view line);
    void AddVendor(std::string_view line);
    static int CountTabs(std::string_view line, int n);
    static CString GetField(std::string_view line, int column);

    // Column indexes as the last header that named them left them; -1 for none.
    int GetAccountNameColumn() const { return AccountNameColumn; }
    int GetAccountTypeColumn() const { return AccountTypeColumn; }
    int GetVendorNameColumn() const { return VendorNameColumn; }

private:
    void AppendAccount(std::string_view type, std::string_view name);
    void AppendVendor(std::string_view name);
    void IndexAccount(int i) const;
    void IndexVendor(int i) const;
    CExactNameIndex::Match FindVendorMatch(const CString& name) const;
    void ClearIndexes();
    void ClearShown() const;

    // A sorted control's items, sorted once after each change of the lists
    // and shared by every control filled with them. The first search folds
    // them into one text, each item's letters in upper case and a zero byte
    // after it (starts[i]: where item i begins), which every search then
    // scans in one call: a tenth of a millisecond for 50,000 names, where an
    // index of all that the items hold takes 76 ms to build. The index is
    // built only once as many scans as would pay for it were made (a batch
    // run that guesses for every record), so a user at the prompts never
    // waits for it.
    struct Shown {
        CListItems items;
        mutable CString folded;
        mutable std::vector<size_t> starts;
        mutable bool foldedReady = false;
        mutable CTextInNameIndex holding;
        mutable bool indexed = false;
        mutable int scans = 0;
    };
    static constexpr int kScansBeforeIndex = 256;
    // The names to show as views of the stored ones: all accounts, or those
    // of one type; the vendors as shown.
    std::vector<std::string_view> AccountViews(const CString* type) const;
    std::vector<std::string_view> VendorViews() const;
    template <class Control, class Names, class Views>
    void FillSorted(Control& control, Names names, Views views, std::unique_ptr<Shown>& cache) const;
    // Each name is copied once, into its place in the sorted array.
    static std::unique_ptr<Shown> SortedShown(const std::vector<std::string_view>& names);

    bool Loaded = false;
    CString FileName;
    int AccountTypeColumn = -1;   // -1: no header has named the column
    int AccountNameColumn = -1;
    int VendorNameColumn = -1;
    // Whether the header read by the current load named the column. An index
    // kept from an earlier file describes that file's layout, so rows read
    // without their own header title yield an empty field instead.
    bool AccountTypeFound = false;
    bool AccountNameFound = false;
    bool VendorNameFound = false;
    COwningArray<CQuickBooksAccount> Accounts;
    COwningArray<CQuickBooksVendor> Vendors;
    // How many records the lists hold; during a load, records after these
    // are the last load's, kept for their room until the load ends.
    int AccountsUsed = 0;
    int VendorsUsed = 0;

    // Built on the first lookup after a load, so a load that nobody searches
    // costs nothing. The exact ones then take each name added; a guess index
    // is built again on the next guess after any change.
    mutable CExactNameIndex AccountIndex;   // comparison form
    mutable CExactNameIndex VendorIndex;    // the name as stored, and a quoted name without its quotes
    mutable CNameInTextIndex VendorGuesses;
    mutable CTextInNameIndex AccountGuesses;
    mutable bool AccountIndexReady = false;
    mutable bool VendorIndexReady = false;
    mutable bool VendorGuessesReady = false;
    mutable bool AccountGuessesReady = false;
    mutable std::unique_ptr<Shown> ShownAccounts;
    mutable std::map<CString, std::unique_ptr<Shown>> ShownAccountsOfType;
    mutable std::unique_ptr<Shown> ShownVendors;
};
