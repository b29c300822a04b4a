#include "lists/quickbooks_lists.h"

#include <string_view>

#include "platform/dialog.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kAccountHeader = "!ACCNT";
constexpr std::string_view kAccountRow = "ACCNT";
constexpr std::string_view kVendorHeader = "!VEND";
constexpr std::string_view kVendorRow = "VEND";
constexpr std::string_view kNameTitle = "NAME";
constexpr std::string_view kTypeTitle = "ACCNTTYPE";

bool BeginsWith(const CString& line, std::string_view prefix) {
    return std::string_view(line).substr(0, prefix.size()) == prefix;
}

// Reads one section from the start of the file: skips to the first line that
// begins with the header prefix, hands it to onHeader, then hands every
// directly following line that begins with the row prefix to onRow.
// False when the file cannot be opened or holds no such header.
template <class OnHeader, class OnRow>
bool ReadSection(const CString& fileName, std::string_view header, std::string_view row,
                 OnHeader onHeader, OnRow onRow) {
    CStdioFile file;
    if (!file.Open(fileName, CStdioFile::modeRead | CStdioFile::typeText)) return false;
    CString line;
    bool found = false;
    while (file.ReadString(line)) {
        if (BeginsWith(line, header)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    onHeader(line);
    while (file.ReadString(line) && BeginsWith(line, row)) onRow(line);
    file.Close();
    return true;
}

// Column of the first occurrence of the title in the header line, or -1.
int TitleColumn(const CString& line, std::string_view title) {
    const int at = line.Find(title);
    return at < 0 ? -1 : CQuickBooksLists::CountTabs(line, at);
}

}  // namespace

CQuickBooksLists::CQuickBooksLists() { Clear(); }

CQuickBooksLists::~CQuickBooksLists() { Clear(); }

void CQuickBooksLists::SetFileName(const CString& fileName) { FileName = fileName; }

void CQuickBooksLists::Clear() {
    Accounts.RemoveAll();
    Vendors.RemoveAll();
    Loaded = false;
}

bool CQuickBooksLists::Load() {
    Clear();
    const bool accounts = ReadAccounts();
    const bool vendors = accounts && ReadVendors();
    Loaded = accounts && vendors;
    return Loaded;
}

bool CQuickBooksLists::ReadAccounts() {
    AccountNameFound = AccountTypeFound = false;
    return ReadSection(
        FileName, kAccountHeader, kAccountRow,
        [this](const CString& line) { ParseAccountHeader(line); },
        [this](const CString& line) { AddAccount(line); });
}

bool CQuickBooksLists::ReadVendors() {
    VendorNameFound = false;
    return ReadSection(
        FileName, kVendorHeader, kVendorRow,
        [this](const CString& line) { ParseVendorHeader(line); },
        [this](const CString& line) { AddVendor(line); });
}

void CQuickBooksLists::ParseAccountHeader(const CString& line) {
    const int name = TitleColumn(line, kNameTitle);
    const int type = TitleColumn(line, kTypeTitle);
    AccountNameFound = name >= 0;
    AccountTypeFound = type >= 0;
    if (AccountNameFound) AccountNameColumn = name;
    if (AccountTypeFound) AccountTypeColumn = type;
}

void CQuickBooksLists::ParseVendorHeader(const CString& line) {
    const int name = TitleColumn(line, kNameTitle);
    VendorNameFound = name >= 0;
    if (VendorNameFound) VendorNameColumn = name;
}

void CQuickBooksLists::AddAccount(const CString& line) {
    CString type = AccountTypeFound ? GetField(line, AccountTypeColumn) : CString();
    CString name = AccountNameFound ? GetField(line, AccountNameColumn) : CString();
    Accounts.Add(std::make_unique<CQuickBooksAccount>(std::move(type), std::move(name)));
}

void CQuickBooksLists::AddVendor(const CString& line) {
    CString name = VendorNameFound ? GetField(line, VendorNameColumn) : CString();
    Vendors.Add(std::make_unique<CQuickBooksVendor>(std::move(name)));
}

int CQuickBooksLists::CountTabs(const CString& line, int n) {
    if (n > line.GetLength()) n = line.GetLength();
    int tabs = 0;
    for (int i = 0; i < n; ++i) {
        if (line[static_cast<size_t>(i)] == '\t') ++tabs;
    }
    return tabs;
}

CString CQuickBooksLists::GetField(const CString& line, int column) {
    if (column < 0) return CString();
    CString row = TrimBlanks(line);
    row += '\t';
    size_t start = 0;
    for (int i = 0; i < column; ++i) {
        const size_t tab = row.find('\t', start);
        // The last tab is the one appended: past it the row has no more fields.
        if (tab + 1 >= row.size()) return CString();
        start = tab + 1;
    }
    return CString(row.substr(start, row.find('\t', start) - start));
}

CString CQuickBooksLists::FindAccount(const CString& name) const {
    const CString probe = ComparisonForm(name);
    for (const auto& account : Accounts) {
        if (ComparisonForm(account->Name) == probe) return account->Name;
    }
    return CString();
}

int CQuickBooksLists::FindVendorIndex(const CString& name) const {
    // Views, not copies: the name may be a payee of any length.
    std::string_view probe(name);
    const size_t first = probe.find_first_not_of(" \t\r\n\v\f");
    probe = first == std::string_view::npos ? std::string_view() : probe.substr(first);
    probe = probe.substr(0, probe.find_last_not_of(" \t\r\n\v\f") + 1);
    for (int i = 0; i < Vendors.GetSize(); ++i) {
        const std::string_view stored = Vendors.GetAt(i)->Name;
        // The name as the export spells it, or in the quotes it puts around names with a comma.
        const bool quoted = stored.size() == probe.size() + 2 && stored.front() == '"' && stored.back() == '"';
        if (EqualsNoCaseAZ(stored, probe) || (quoted && EqualsNoCaseAZ(stored.substr(1, probe.size()), probe)))
            return i;
    }
    return -1;
}

CString CQuickBooksLists::FindVendor(const CString& name) const {
    const int i = FindVendorIndex(name);
    return i < 0 ? CString() : Vendors.GetAt(i)->Name;
}

CString CQuickBooksLists::GuessVendor(const CString& text) const {
    const CString haystack = ComparisonForm(text);
    for (const auto& vendor : Vendors) {
        const CString needle = ComparisonForm(vendor->Name);
        // A name that is empty or blank lies in every text; guessing it for
        // every payee would hide the vendors after it.
        if (needle.IsEmpty()) continue;
        if (haystack.find(needle) != CString::npos) return vendor->Name;
    }
    return CString();
}

CString CQuickBooksLists::GuessAccount(const CString& text) const {
    const CString needle = ComparisonForm(text);
    if (needle.IsEmpty()) return CString();
    for (const auto& account : Accounts) {
        if (ComparisonForm(account->Name).find(needle) != CString::npos) return account->Name;
    }
    return CString();
}

CStringArray CQuickBooksLists::AccountNames() const {
    CStringArray names;
    for (const auto& account : Accounts) names.Add(account->Name);
    return names;
}

CStringArray CQuickBooksLists::AccountNamesOfType(const CString& type) const {
    CStringArray names;
    for (const auto& account : Accounts) {
        if (account->Type == type) names.Add(account->Name);
    }
    return names;
}

CStringArray CQuickBooksLists::VendorDisplayNames() const {
    CStringArray names;
    for (const auto& vendor : Vendors) {
        const CString& name = vendor->Name;
        // A leading quote means the export quoted the name: drop it and the
        // last character, whatever that is.
        if (!name.IsEmpty() && name[0] == '"')
            names.Add(name.GetLength() < 2 ? CString() : name.Mid(1, name.GetLength() - 2));
        else
            names.Add(name);
    }
    return names;
}

namespace {

template <class Control>
void Fill(Control& control, const CStringArray& names) {
    control.ResetContent();
    for (const CString& name : names) control.AddString(name);
}

}  // namespace

void CQuickBooksLists::FillAccountList(CListBox& list) const { Fill(list, AccountNames()); }

void CQuickBooksLists::FillAccountListOfType(CListBox& list, const CString& type) const {
    Fill(list, AccountNamesOfType(type));
}

void CQuickBooksLists::FillAccountComboOfType(CComboBox& combo, const CString& type) const {
    Fill(combo, AccountNamesOfType(type));
}

void CQuickBooksLists::FillVendorList(CListBox& list) const { Fill(list, VendorDisplayNames()); }
