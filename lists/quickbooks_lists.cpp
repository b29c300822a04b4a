#include "lists/quickbooks_lists.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialog.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kAccountHeader = "!ACCNT";
constexpr std::string_view kAccountRow = "ACCNT";
constexpr std::string_view kVendorHeader = "!VEND";
constexpr std::string_view kVendorRow = "VEND";
constexpr std::string_view kNameTitle = "NAME";
constexpr std::string_view kTypeTitle = "ACCNTTYPE";

bool BeginsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// One section of the export: the first line that begins with the header
// prefix, then every line directly after it that begins with the row prefix.
// The first line of another kind, or the end of the file, ends it.
class SectionReader {
public:
    enum class Step { Other, Header, Row, End };
    SectionReader(std::string_view header, std::string_view row) : header_(header), row_(row) {}

    Step Take(std::string_view line) {
        if (state_ == State::Seeking) {
            if (!BeginsWith(line, header_)) return Step::Other;
            state_ = State::Rows;
            return Step::Header;
        }
        if (state_ == State::Rows) {
            if (BeginsWith(line, row_)) return Step::Row;
            state_ = State::Done;
            return Step::End;
        }
        return Step::Other;
    }
    Step EndOfFile() {
        if (state_ != State::Rows) return Step::Other;
        state_ = State::Done;
        return Step::End;
    }
    bool Found() const { return state_ != State::Seeking; }
    bool Done() const { return state_ == State::Done; }

private:
    enum class State { Seeking, Rows, Done };
    std::string_view header_, row_;
    State state_ = State::Seeking;
};

// Reads one section from the start of the file. False when the file cannot
// be opened or holds no such header.
template <class OnHeader, class OnRow>
bool ReadSection(const CString& fileName, std::string_view header, std::string_view row,
                 OnHeader onHeader, OnRow onRow) {
    CStdioFile file;
    if (!file.Open(fileName, CStdioFile::modeRead | CStdioFile::typeText)) return false;
    SectionReader section(header, row);
    CString line;
    while (!section.Done() && file.ReadString(line)) {
        const SectionReader::Step step = section.Take(line);
        if (step == SectionReader::Step::Header) onHeader(line);
        if (step == SectionReader::Step::Row) onRow(line);
    }
    if (!section.Found()) return false;
    file.Close();
    return true;
}

// Column of the first occurrence of the title in the header line, or -1.
int TitleColumn(std::string_view line, std::string_view title) {
    const size_t at = line.find(title);
    return at == std::string_view::npos ? -1 : CQuickBooksLists::CountTabs(line, static_cast<int>(at));
}

std::string_view TrimmedView(std::string_view s) {
    size_t first = 0, last = s.size();
    while (first < last && IsBlankChar(s[first])) ++first;
    while (last > first && IsBlankChar(s[last - 1])) --last;
    return s.substr(first, last - first);
}

// Field `column` of the row trimmed at its ends, fields parted by tabs; a
// row with fewer fields gives an empty one.
std::string_view FieldView(std::string_view line, int column) {
    if (column < 0) return {};
    const std::string_view row = TrimmedView(line);
    size_t start = 0;
    for (int i = 0; i < column; ++i) {
        const size_t tab = row.find('\t', start);
        if (tab == std::string_view::npos) return {};
        start = tab + 1;
    }
    const size_t end = row.find('\t', start);
    return row.substr(start, (end == std::string_view::npos ? row.size() : end) - start);
}

// Two fields of the row, each as FieldView gives it, in one walk.
std::pair<std::string_view, std::string_view> FieldViews(std::string_view line, int first, int second) {
    const std::string_view row = TrimmedView(line);
    std::string_view a, b;
    size_t start = 0;
    for (int column = 0; column <= std::max(first, second); ++column) {
        const size_t tab = row.find('\t', start);
        const size_t end = tab == std::string_view::npos ? row.size() : tab;
        if (column == first) a = row.substr(start, end - start);
        if (column == second) b = row.substr(start, end - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return {a, b};
}

// Inside the quotes the export puts around names with a comma.
bool Quoted(std::string_view stored) { return stored.size() >= 2 && stored.front() == '"' && stored.back() == '"'; }

}  // namespace

CQuickBooksLists::CQuickBooksLists() { Clear(); }

CQuickBooksLists::~CQuickBooksLists() { Clear(); }

void CQuickBooksLists::SetFileName(const CString& fileName) { FileName = fileName; }

void CQuickBooksLists::Clear() {
    ClearIndexes();
    Accounts.RemoveAll();
    Vendors.RemoveAll();
    AccountsUsed = VendorsUsed = 0;
    Loaded = false;
}

namespace {

// Records left from the last load that the current one did not fill again.
template <class Record>
void DropFrom(COwningArray<Record>& records, int used) {
    while (records.GetSize() > used) records.RemoveAt(records.GetSize() - 1);
}

}  // namespace

void CQuickBooksLists::ClearIndexes() {
    AccountIndex.Clear();
    VendorIndex.Clear();
    VendorGuesses.Clear();
    AccountGuesses.Clear();
    AccountIndexReady = VendorIndexReady = VendorGuessesReady = AccountGuessesReady = false;
    ClearShown();
}

void CQuickBooksLists::ClearShown() const {
    ShownAccounts.reset();
    ShownAccountsOfType.clear();
    ShownVendors.reset();
}

// One pass over the file with the outcome of reading the chart of accounts
// and then the vendor list each from the top: the vendor list counts only
// when the chart is there, so vendor rows read before the chart has ended
// wait, and a read error before then leaves no vendor.
// The records of the last load take this one's names, each in the room its
// strings already have, so a reload allocates little; those not filled
// again go when the load ends, however it ends.
bool CQuickBooksLists::Load() {
    ClearIndexes();
    Loaded = false;
    AccountsUsed = VendorsUsed = 0;
    struct Trim {
        CQuickBooksLists& lists;
        ~Trim() {
            DropFrom(lists.Accounts, lists.AccountsUsed);
            DropFrom(lists.Vendors, lists.VendorsUsed);
        }
    } trim{*this};
    AccountNameFound = AccountTypeFound = false;
    CStdioFile file;
    if (!file.Open(FileName, CStdioFile::modeRead | CStdioFile::typeText)) return false;
    SectionReader accounts(kAccountHeader, kAccountRow);
    SectionReader vendors(kVendorHeader, kVendorRow);
    CString waitingHeader;
    std::vector<CString> waitingNames;
    int waitingColumn = -1;
    const auto accountStep = [&](SectionReader::Step step, std::string_view line) {
        if (step == SectionReader::Step::Header) ParseAccountHeader(line);
        if (step == SectionReader::Step::Row) AddAccount(line);
        if (step != SectionReader::Step::End) return;
        VendorNameFound = false;
        if (!vendors.Found()) return;
        ParseVendorHeader(waitingHeader);
        for (const CString& name : waitingNames) AppendVendor(name);
        waitingNames = std::vector<CString>();
    };
    const auto vendorStep = [&](SectionReader::Step step, std::string_view line) {
        if (accounts.Done()) {
            if (step == SectionReader::Step::Header) ParseVendorHeader(line);
            if (step == SectionReader::Step::Row) AddVendor(line);
        } else if (step == SectionReader::Step::Header) {
            waitingHeader = line;
            waitingColumn = TitleColumn(line, kNameTitle);
        } else if (step == SectionReader::Step::Row) {
            waitingNames.push_back(waitingColumn >= 0 ? GetField(line, waitingColumn) : CString());
        }
    };
    // Each line is a view into the file's buffer: only the fields kept are copied.
    std::string_view line;
    while (!(accounts.Done() && vendors.Done()) && file.ReadLine(line)) {
        accountStep(accounts.Take(line), line);
        vendorStep(vendors.Take(line), line);
    }
    accountStep(accounts.EndOfFile(), {});
    vendorStep(vendors.EndOfFile(), {});
    Loaded = accounts.Found() && vendors.Found();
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

void CQuickBooksLists::ParseAccountHeader(std::string_view line) {
    const int name = TitleColumn(line, kNameTitle);
    const int type = TitleColumn(line, kTypeTitle);
    AccountNameFound = name >= 0;
    AccountTypeFound = type >= 0;
    if (AccountNameFound) AccountNameColumn = name;
    if (AccountTypeFound) AccountTypeColumn = type;
}

void CQuickBooksLists::ParseVendorHeader(std::string_view line) {
    const int name = TitleColumn(line, kNameTitle);
    VendorNameFound = name >= 0;
    if (VendorNameFound) VendorNameColumn = name;
}

void CQuickBooksLists::AddAccount(std::string_view line) {
    const auto [type, name] =
        FieldViews(line, AccountTypeFound ? AccountTypeColumn : -1, AccountNameFound ? AccountNameColumn : -1);
    AppendAccount(type, name);
}

void CQuickBooksLists::AddVendor(std::string_view line) {
    AppendVendor(VendorNameFound ? FieldView(line, VendorNameColumn) : std::string_view());
}

void CQuickBooksLists::AppendAccount(std::string_view type, std::string_view name) {
    const int i = AccountsUsed++;
    if (i < Accounts.GetSize()) {
        CQuickBooksAccount& account = *Accounts.GetAt(i);
        account.Type.assign(type);
        account.Name.assign(name);
    } else {
        Accounts.Add(std::make_unique<CQuickBooksAccount>(CString(type), CString(name)));
    }
    if (AccountIndexReady) IndexAccount(i);
    AccountGuessesReady = false;
    ShownAccounts.reset();
    ShownAccountsOfType.clear();
}

void CQuickBooksLists::AppendVendor(std::string_view name) {
    const int i = VendorsUsed++;
    if (i < Vendors.GetSize())
        Vendors.GetAt(i)->Name.assign(name);
    else
        Vendors.Add(std::make_unique<CQuickBooksVendor>(CString(name)));
    if (VendorIndexReady) IndexVendor(i);
    VendorGuessesReady = false;
    ShownVendors.reset();
}

// The keys are views of the stored names, which stay put: each record is
// allocated on its own and changed only by a load, which clears the indexes.
void CQuickBooksLists::IndexAccount(int i) const {
    const std::string_view stored = Accounts.GetAt(i)->Name;
    const std::string_view key = TrimmedView(stored);
    AccountIndex.Add(stored, static_cast<size_t>(key.data() - stored.data()), key.size(), i);
}

void CQuickBooksLists::IndexVendor(int i) const {
    const std::string_view stored = Vendors.GetAt(i)->Name;
    VendorIndex.Add(stored, 0, stored.size(), i);
    if (Quoted(stored)) VendorIndex.Add(stored, 1, stored.size() - 2, i);
}

int CQuickBooksLists::CountTabs(std::string_view line, int n) {
    if (n > static_cast<int>(line.size())) n = static_cast<int>(line.size());
    int tabs = 0;
    for (int i = 0; i < n; ++i) {
        if (line[static_cast<size_t>(i)] == '\t') ++tabs;
    }
    return tabs;
}

// A view into the line: a row is read without a copy of it or of its fields
// but the one kept.
CString CQuickBooksLists::GetField(std::string_view line, int column) { return CString(FieldView(line, column)); }

CString CQuickBooksLists::FindAccount(const CString& name) const { return CString(FindAccountName(name)); }

std::string_view CQuickBooksLists::FindAccountName(const CString& name) const {
    if (!AccountIndexReady) {
        AccountIndex.Reserve(static_cast<size_t>(Accounts.GetSize()));
        for (int i = 0; i < Accounts.GetSize(); ++i) IndexAccount(i);
        AccountIndexReady = true;
    }
    return AccountIndex.Find(TrimmedView(name)).name;
}

void CQuickBooksLists::PrefetchAccount(const CString& name) const {
    if (AccountIndexReady) AccountIndex.Prefetch(TrimmedView(name));
}

// The probe, trimmed, equals a name as stored or a quoted name without its
// quotes: the index holds both keys of every quoted name.
int CQuickBooksLists::FindVendorIndex(const CString& name) const { return FindVendorMatch(name).index; }

CString CQuickBooksLists::FindVendor(const CString& name) const { return CString(FindVendorName(name)); }

std::string_view CQuickBooksLists::FindVendorName(const CString& name) const { return FindVendorMatch(name).name; }

void CQuickBooksLists::PrefetchVendor(const CString& name) const {
    if (VendorIndexReady) VendorIndex.Prefetch(TrimmedView(name));
}

CExactNameIndex::Match CQuickBooksLists::FindVendorMatch(const CString& name) const {
    if (!VendorIndexReady) {
        VendorIndex.Reserve(static_cast<size_t>(Vendors.GetSize()));
        for (int i = 0; i < Vendors.GetSize(); ++i) IndexVendor(i);
        VendorIndexReady = true;
    }
    return VendorIndex.Find(TrimmedView(name));
}

// A vendor whose comparison form is empty or blank is left out: it lies in
// every text, and guessing it for every payee would hide the vendors after it.
// The text need not be trimmed: a name without blanks at its ends lies in a
// text only within the text's own blanks.
CString CQuickBooksLists::GuessVendor(const CString& text) const {
    if (!VendorGuessesReady) {
        std::vector<CNameInTextIndex::Name> names;
        names.reserve(static_cast<size_t>(Vendors.GetSize()));
        for (int i = 0; i < Vendors.GetSize(); ++i) names.push_back({ComparisonForm(Vendors.GetAt(i)->Name), i});
        VendorGuesses.Build(std::move(names));
        VendorGuessesReady = true;
    }
    const int i = VendorGuesses.FirstIn(text);
    return i < 0 ? CString() : Vendors.GetAt(i)->Name;
}

CString CQuickBooksLists::GuessAccount(const CString& text) const {
    const CString needle = ComparisonForm(text);
    if (needle.IsEmpty()) return CString();
    if (!AccountGuessesReady) {
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(Accounts.GetSize()));
        for (const auto& account : Accounts) names.push_back(ComparisonForm(account->Name));
        AccountGuesses.Build(names);
        AccountGuessesReady = true;
    }
    const int i = AccountGuesses.FirstHolding(needle);
    return i < 0 ? CString() : Accounts.GetAt(i)->Name;
}

std::vector<std::string_view> CQuickBooksLists::AccountViews(const CString* type) const {
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(Accounts.GetSize()));
    for (const auto& account : Accounts)
        if (!type || account->Type == *type) names.push_back(account->Name);
    return names;
}

std::vector<std::string_view> CQuickBooksLists::VendorViews() const {
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(Vendors.GetSize()));
    for (const auto& vendor : Vendors) {
        const std::string_view name = vendor->Name;
        // A leading quote means the export quoted the name: drop it and the
        // last character, whatever that is.
        if (!name.empty() && name[0] == '"')
            names.push_back(name.size() < 2 ? std::string_view() : name.substr(1, name.size() - 2));
        else
            names.push_back(name);
    }
    return names;
}

namespace {

CStringArray Copies(const std::vector<std::string_view>& names) {
    CStringArray copies;
    for (const std::string_view name : names) copies.Add(CString(name));
    return copies;
}

}  // namespace

CStringArray CQuickBooksLists::AccountNames() const { return Copies(AccountViews(nullptr)); }

CStringArray CQuickBooksLists::AccountNamesOfType(const CString& type) const { return Copies(AccountViews(&type)); }

CStringArray CQuickBooksLists::VendorDisplayNames() const { return Copies(VendorViews()); }

std::unique_ptr<CQuickBooksLists::Shown> CQuickBooksLists::SortedShown(const std::vector<std::string_view>& names) {
    const std::vector<size_t> order = SortedPositions(names);
    auto sorted = std::make_shared<CItemArray>();
    sorted->reserve(names.size());
    for (const size_t i : order) sorted->emplace_back(names[i]);
    auto shown = std::make_unique<Shown>();
    shown->items = {std::move(sorted), true};
    return shown;
}

// An unsorted control shows the names as they come and is filled as before;
// the names are gathered only when the sorted ones are not at hand.
template <class Control, class Names, class Views>
void CQuickBooksLists::FillSorted(Control& control, Names names, Views views, std::unique_ptr<Shown>& cache) const {
    if (!control.IsSorted()) {
        control.SetItems(names());
        return;
    }
    if (!cache) cache = SortedShown(views());
    control.SetItems(cache->items);
}

void CQuickBooksLists::FillAccountList(CListBox& list) const {
    FillSorted(list, [this] { return AccountNames(); }, [this] { return AccountViews(nullptr); }, ShownAccounts);
}

void CQuickBooksLists::FillAccountListOfType(CListBox& list, const CString& type) const {
    FillSorted(list, [this, &type] { return AccountNamesOfType(type); }, [this, &type] { return AccountViews(&type); },
               ShownAccountsOfType[type]);
}

void CQuickBooksLists::FillAccountComboOfType(CComboBox& combo, const CString& type) const {
    FillSorted(combo, [this, &type] { return AccountNamesOfType(type); }, [this, &type] { return AccountViews(&type); },
               ShownAccountsOfType[type]);
}

void CQuickBooksLists::FillVendorList(CListBox& list) const {
    FillSorted(list, [this] { return VendorDisplayNames(); }, [this] { return VendorViews(); }, ShownVendors);
}

int CQuickBooksLists::FindInShown(const CListBox& list, const CString& text) const {
    Shown* shown = nullptr;
    const std::vector<CString>* items = list.SharedItems();
    const auto same = [items](const std::unique_ptr<Shown>& s) { return s && s->items.items.get() == items; };
    if (items && same(ShownVendors)) shown = ShownVendors.get();
    if (items && same(ShownAccounts)) shown = ShownAccounts.get();
    for (auto& [type, s] : ShownAccountsOfType)
        if (items && same(s)) shown = s.get();
    if (!shown) return FindInShownByWalk(list, text);
    const CString probe = ComparisonForm(text);
    if (probe.IsEmpty()) return LB_ERR;
    // Only a probe with a zero byte could reach from one item into the next.
    if (probe.find('\0') != std::string::npos) return FindInShownByWalk(list, text);
    if (!shown->indexed && shown->scans >= kScansBeforeIndex) {
        std::vector<std::string> forms;
        forms.reserve(items->size());
        for (const CString& item : *items) forms.push_back(ComparisonForm(item));
        shown->holding.Build(forms);
        shown->indexed = true;
        // The folded text is not needed any more.
        CString().swap(shown->folded);
        std::vector<size_t>().swap(shown->starts);
    }
    if (shown->indexed) {
        const int found = shown->holding.FirstHolding(probe);
        return found < 0 ? LB_ERR : found;
    }
    ++shown->scans;
    if (!shown->foldedReady) {
        size_t total = 0;
        for (const CString& item : *items) total += item.size() + 1;
        shown->folded.clear();
        shown->folded.reserve(total);
        shown->starts.clear();
        shown->starts.reserve(items->size());
        for (const CString& item : *items) {
            shown->starts.push_back(shown->folded.size());
            shown->folded.append(item);
            shown->folded.push_back('\0');
        }
        shown->folded.MakeUpper();
        shown->foldedReady = true;
    }
    // The probe has no blank at either end, so it lies in an item's
    // comparison form exactly when it lies in the item folded: the blanks
    // trimmed from the form cannot be part of it. The first place in the
    // text is in the first item that holds it.
    const CString& folded = shown->folded;
    const auto at = std::search(folded.begin(), folded.end(),
                                std::boyer_moore_horspool_searcher(probe.begin(), probe.end()));
    if (at == folded.end()) return LB_ERR;
    const size_t offset = static_cast<size_t>(at - folded.begin());
    const auto item = std::upper_bound(shown->starts.begin(), shown->starts.end(), offset) - shown->starts.begin() - 1;
    return static_cast<int>(item);
}

int CQuickBooksLists::FindInShownByWalk(const CListBox& list, const CString& text) {
    const CString probe = ComparisonForm(text);
    // A text of blanks alone would be contained in every item.
    if (probe.IsEmpty()) return LB_ERR;
    // Each item's comparison form in one buffer, made again for each.
    CString form;
    const std::vector<CString>& items = list.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        form.assign(items[i]);
        form.MakeUpper();
        if (TrimmedView(form).find(probe) != std::string_view::npos) return static_cast<int>(i);
    }
    return LB_ERR;
}
