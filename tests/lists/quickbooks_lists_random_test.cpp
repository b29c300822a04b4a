// Lookups and loads on many generated lists against plain walks written
// here: the first match in file order, as the rules of each lookup say.
#include <functional>
#include <random>

#include "dialogs/dialog.h"
#include "lists_test_util.h"

using liststest::Accounts;
using liststest::Vendors;
using testsupport::TempDir;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
    size_t first = 0, last = s.size();
    while (first < last && Blank(s[first])) ++first;
    while (last > first && Blank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string Form(const std::string& s) { return Trim(Upper(s)); }

// The names as loaded, in both of the forms the walks compare.
struct Stored {
    explicit Stored(const CQuickBooksLists& l) {
        for (int i = 0; i < l.GetAccountCount(); ++i) accountForms.push_back(Form(l.GetAccount(i).Name));
        for (int i = 0; i < l.GetVendorCount(); ++i) {
            vendorsUpper.push_back(Upper(l.GetVendor(i).Name));
            vendorForms.push_back(Form(l.GetVendor(i).Name));
        }
    }
    std::vector<std::string> accountForms, vendorsUpper, vendorForms;
};

int FirstAccount(const Stored& l, const std::string& probe) {
    const std::string key = Form(probe);
    for (size_t i = 0; i < l.accountForms.size(); ++i)
        if (l.accountForms[i] == key) return static_cast<int>(i);
    return -1;
}

int FirstVendor(const Stored& l, const std::string& probe) {
    const std::string key = Upper(Trim(probe)), quoted = "\"" + key + "\"";
    for (size_t i = 0; i < l.vendorsUpper.size(); ++i)
        if (l.vendorsUpper[i] == key || l.vendorsUpper[i] == quoted) return static_cast<int>(i);
    return -1;
}

int VendorInText(const Stored& l, const std::string& text) {
    const std::string haystack = Form(text);
    for (size_t i = 0; i < l.vendorForms.size(); ++i)
        if (!l.vendorForms[i].empty() && haystack.find(l.vendorForms[i]) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

int AccountHoldingText(const Stored& l, const std::string& text) {
    const std::string needle = Form(text);
    if (needle.empty()) return -1;
    for (size_t i = 0; i < l.accountForms.size(); ++i)
        if (l.accountForms[i].find(needle) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Pieces that overlap and repeat: letters in both cases, blanks that count
// inside a name and not around it, quotes and commas, bytes from 0x80 up
// (an accented letter in both cases, which do not fold).
const char* const kPieces[] = {"a", "A", "b", "B", "ab", "AB", "Shell", "SHELL", "shel", " ", "  ", "\v", "\f",
                               "\"", ",", ":", "\xc3\xa9", "\xc3\x89", "\xff", "\x80"};

std::string RandomName(std::mt19937& rng) {
    std::string name;
    for (int n = static_cast<int>(rng() % 5); n > 0; --n) name += kPieces[rng() % std::size(kPieces)];
    if (rng() % 6 == 0) name = "\"" + name + "\"";
    if (rng() % 8 == 0) name = " " + name;
    if (rng() % 8 == 0) name += "  ";
    return name;
}

// A text made from a stored name: cut, padded, case changed, quotes taken off.
std::string Around(std::mt19937& rng, const std::string& name) {
    std::string s = name;
    switch (rng() % 5) {
    case 0: {
        const size_t at = rng() % (s.size() + 1);
        s = s.substr(at, rng() % (s.size() - at + 1));
        break;
    }
    case 1:
        if (s.size() >= 2 && s.front() == '"') s = s.substr(1, s.size() - 2);
        break;
    case 2:
        s = RandomName(rng) + s + RandomName(rng);
        break;
    default:
        break;
    }
    for (char& c : s)
        if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>(c ^ 0x20);
    if (rng() % 3 == 0) s = "\t " + s + " \r\n";
    return s;
}

std::string Probe(std::mt19937& rng, const CQuickBooksLists& l) {
    const int accounts = l.GetAccountCount(), vendors = l.GetVendorCount();
    switch (rng() % 4) {
    case 0:
        if (accounts) return Around(rng, l.GetAccount(static_cast<int>(rng() % static_cast<unsigned>(accounts))).Name);
        break;
    case 1:
        if (vendors) return Around(rng, l.GetVendor(static_cast<int>(rng() % static_cast<unsigned>(vendors))).Name);
        break;
    default:
        break;
    }
    return RandomName(rng);
}

std::string AccountRow(const std::string& name) { return "ACCNT\tEXP\t" + name + "\tdescription"; }
std::string VendorRow(const std::string& name) { return "VEND\t" + name + "\t1"; }

void ExpectLookupsAsWalks(std::mt19937& rng, const CQuickBooksLists& l, int probes) {
    const Stored stored(l);
    for (int p = 0; p < probes; ++p) {
        const std::string probe = Probe(rng, l);
        SCOPED_TRACE(testing::Message() << "probe \"" << probe << '"');
        const int account = FirstAccount(stored, probe), vendor = FirstVendor(stored, probe);
        const int inText = VendorInText(stored, probe), holding = AccountHoldingText(stored, probe);
        ASSERT_EQ(l.FindAccount(probe), account < 0 ? CString() : l.GetAccount(account).Name);
        ASSERT_EQ(l.FindVendorIndex(probe), vendor);
        ASSERT_EQ(l.FindVendor(probe), vendor < 0 ? CString() : l.GetVendor(vendor).Name);
        ASSERT_EQ(l.GuessVendor(probe), inText < 0 ? CString() : l.GetVendor(inText).Name);
        ASSERT_EQ(l.GuessAccount(probe), holding < 0 ? CString() : l.GetAccount(holding).Name);
    }
}

}  // namespace

TEST(QuickBooksListsRandom, LookupsAnswerAsAWalkInFileOrder) {
    TempDir dir;
    for (unsigned seed = 1; seed <= 250; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int size = seed % 50 == 0 ? 1000 : static_cast<int>(rng() % 40);
        std::vector<std::string> accounts, vendors;
        std::string text = "!ACCNT\tACCNTTYPE\tNAME\tDESC\n";
        for (int i = 0; i < size; ++i) {
            accounts.push_back(RandomName(rng));
            text += AccountRow(accounts.back()) + "\n";
        }
        text += "!VEND\tNAME\tREFNUM\n";
        for (int i = 0; i < size; ++i) {
            vendors.push_back(rng() % 4 == 0 && i ? vendors[rng() % vendors.size()] : RandomName(rng));
            text += VendorRow(vendors.back()) + "\n";
        }
        CQuickBooksLists lists;
        ASSERT_TRUE(liststest::LoadText(lists, dir, text));
        ASSERT_EQ(Vendors(lists), vendors);   // the names arrived as written
        ASSERT_EQ(static_cast<int>(accounts.size()), lists.GetAccountCount());
        ExpectLookupsAsWalks(rng, lists, size > 100 ? 200 : 40);

        // Names added to the loaded lists, one at a time between lookups and
        // then several at once; they come after the loaded ones.
        for (int round = 0; round < 6; ++round) {
            for (int n = round < 3 ? 1 : 5; n > 0; --n) {
                const bool repeat = rng() % 3 == 0 && lists.GetAccountCount() > 0;
                lists.AddAccount(AccountRow(repeat ? std::string(lists.GetAccount(0).Name) : RandomName(rng)));
                lists.AddVendor(VendorRow(RandomName(rng)));
            }
            ExpectLookupsAsWalks(rng, lists, 10);
        }
        lists.Clear();
        ExpectLookupsAsWalks(rng, lists, 3);
        if (HasFailure()) return;
    }
}

namespace {

const char* const kLines[] = {
    "!ACCNT\tNAME\tACCNTTYPE", "!ACCNT\tACCNTTYPE\tREFNUM\tNAME", "!ACCNT\tREFNUM", "!accnt\tNAME",
    "!VEND\tNAME", "!VEND\tREFNUM\tNAME", "!VEND\tREFNUM", "ACCNT\tRent\tEXP", "ACCNT\tFuel\tCCARD\tVisa",
    "ACCNT", "VEND\tShell\t7", "VEND\t\"Smith, John\"", "VEND", "", "!CUST\tNAME", "CUST\tAcme",
    "TRNS\tCREDIT CARD", "  ACCNT\tPadded"};

}  // namespace

// One reading of the file gives what reading the chart of accounts and then
// the vendor list, each from the top, gives: the same records, the same
// column state, and the same rows from what AddAccount and AddVendor take next.
TEST(QuickBooksListsRandom, OnePassLoadAsTheTwoSectionReads) {
    TempDir dir;
    const std::string earlier = dir.file("earlier.iif");
    testsupport::WriteFile(earlier, "!ACCNT\tA\tB\tNAME\tC\tACCNTTYPE\n!VEND\tA\tB\tC\tNAME\n");
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::string text;
        for (int n = static_cast<int>(rng() % 14); n > 0; --n) {
            text += kLines[rng() % std::size(kLines)];
            text += rng() % 5 ? "\n" : "\r\n";
        }
        const std::string path = dir.file("export.iif");
        testsupport::WriteFile(path, text);
        SCOPED_TRACE(text);

        CQuickBooksLists once, twice;
        for (CQuickBooksLists* l : {&once, &twice}) {
            l->SetFileName(earlier);
            if (seed % 2) l->Load();   // columns from another file stay where no header moves them
            l->SetFileName(path);
        }
        const bool loaded = once.Load();
        twice.Clear();
        const bool chart = twice.ReadAccounts();
        EXPECT_EQ(loaded, chart && twice.ReadVendors());
        EXPECT_EQ(once.IsLoaded(), loaded);
        for (CQuickBooksLists* l : {&once, &twice}) {
            l->AddAccount("ACCNT\tx\ty\tz\tw\tv");
            l->AddVendor("VEND\tx\ty\tz\tw\tv");
        }
        EXPECT_EQ(Accounts(once), Accounts(twice));
        EXPECT_EQ(Vendors(once), Vendors(twice));
        EXPECT_EQ(once.GetAccountNameColumn(), twice.GetAccountNameColumn());
        EXPECT_EQ(once.GetAccountTypeColumn(), twice.GetAccountTypeColumn());
        EXPECT_EQ(once.GetVendorNameColumn(), twice.GetVendorNameColumn());
        if (HasFailure()) return;
    }
}

namespace {

CListBox SortedListBox() {
    ControlTemplate t;
    t.kind = ControlKind::ListBox;
    t.style = LBS_SORT;
    CListBox list;
    list.Attach(nullptr, t);
    return list;
}

// What a sorted list box shows when each name is added one by one.
std::vector<CString> AddedOneByOne(const CStringArray& names) {
    CListBox list = SortedListBox();
    for (const CString& name : names) list.AddString(name);
    return list.Items();
}

// Every shown list the lists fill, beside the names it is filled with.
struct ShownList {
    const char* what;
    std::function<void(const CQuickBooksLists&, CListBox&)> fill;
    std::function<CStringArray(const CQuickBooksLists&)> names;
};

const ShownList kShownLists[] = {
    {"vendors", [](const CQuickBooksLists& l, CListBox& b) { l.FillVendorList(b); },
     [](const CQuickBooksLists& l) { return l.VendorDisplayNames(); }},
    {"accounts", [](const CQuickBooksLists& l, CListBox& b) { l.FillAccountList(b); },
     [](const CQuickBooksLists& l) { return l.AccountNames(); }},
    {"EXP accounts", [](const CQuickBooksLists& l, CListBox& b) { l.FillAccountListOfType(b, "EXP"); },
     [](const CQuickBooksLists& l) { return l.AccountNamesOfType("EXP"); }},
};

// The filled list shows what adding the names one by one shows, and a
// search through the lists finds what a walk over the shown items finds.
void ExpectShownAsWalks(std::mt19937& rng, const CQuickBooksLists& l, CListBox& list, int probes) {
    for (int p = 0; p < probes; ++p) {
        std::string probe = Probe(rng, l);
        if (list.GetCount() > 0 && rng() % 2)
            probe = Around(rng, list.GetText(static_cast<int>(rng() % static_cast<unsigned>(list.GetCount()))));
        SCOPED_TRACE(testing::Message() << "probe \"" << probe << '"');
        ASSERT_EQ(l.FindInShown(list, probe), CQuickBooksLists::FindInShownByWalk(list, probe));
    }
}

}  // namespace

// The sorted lists are made once per change of the lists and shared by every
// list box filled with them; searches in them go through an index of their
// items and answer as a walk in the order shown, also once the lists or the
// list box changed.
TEST(QuickBooksListsRandom, ShownListsAnswerAsAWalkInTheOrderShown) {
    TempDir dir;
    const char* const types[] = {"EXP", "exp", "CCARD", "EXP "};
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int size = seed % 50 == 0 ? 800 : static_cast<int>(rng() % 40);
        std::string text = "!ACCNT\tACCNTTYPE\tNAME\tDESC\n";
        for (int i = 0; i < size; ++i)
            text += std::string("ACCNT\t") + types[rng() % std::size(types)] + "\t" + RandomName(rng) + "\td\n";
        text += "!VEND\tNAME\tREFNUM\n";
        for (int i = 0; i < size; ++i) text += VendorRow(RandomName(rng)) + "\n";
        CQuickBooksLists lists;
        ASSERT_TRUE(liststest::LoadText(lists, dir, text));
        for (const ShownList& shown : kShownLists) {
            SCOPED_TRACE(shown.what);
            CListBox list = SortedListBox(), other = SortedListBox();
            shown.fill(lists, list);
            shown.fill(lists, other);
            ASSERT_EQ(list.Items(), AddedOneByOne(shown.names(lists)));
            EXPECT_EQ(list.SharedItems(), other.SharedItems());   // one array for both
            // The large lists are searched past the scans after which an index answers.
            ExpectShownAsWalks(rng, lists, list, size > 100 ? 400 : 30);

            // Names added to the lists: the list box still shows the old
            // ones, and a new fill shows all of them.
            lists.AddAccount(std::string("ACCNT\tEXP\t") + RandomName(rng));
            lists.AddVendor(VendorRow(RandomName(rng)));
            ExpectShownAsWalks(rng, lists, list, 10);
            shown.fill(lists, list);
            ASSERT_EQ(list.Items(), AddedOneByOne(shown.names(lists)));
            ExpectShownAsWalks(rng, lists, list, 10);

            // An item added to one of two list boxes that share their items
            // is that box's alone.
            shown.fill(lists, other);
            ASSERT_EQ(other.SharedItems(), list.SharedItems());
            other.AddString(RandomName(rng));
            EXPECT_EQ(list.Items(), AddedOneByOne(shown.names(lists)));
            EXPECT_EQ(other.GetCount(), list.GetCount() + 1);
            ExpectShownAsWalks(rng, lists, other, 10);
        }
        if (HasFailure()) return;
    }
}

// Loads one after another into the same lists, which keep the room of the
// records before: each gives what a load into fresh lists gives, the same
// records and the same answers.
TEST(QuickBooksListsRandom, ReloadsAnswerAsAFreshLoad) {
    TempDir dir;
    CQuickBooksLists reused;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int accounts = static_cast<int>(rng() % 30), vendors = static_cast<int>(rng() % 30);
        std::string text = rng() % 5 ? "!ACCNT\tACCNTTYPE\tNAME\tDESC\n" : "";
        for (int i = 0; i < accounts; ++i) text += AccountRow(RandomName(rng) + std::string(rng() % 40, 'x')) + "\n";
        if (rng() % 5) text += "!VEND\tNAME\tREFNUM\n";
        for (int i = 0; i < vendors; ++i) text += VendorRow(RandomName(rng)) + "\n";
        CQuickBooksLists fresh;
        const bool loaded = liststest::LoadText(fresh, dir, text, "fresh.iif");
        ASSERT_EQ(liststest::LoadText(reused, dir, text, "reused.iif"), loaded);
        ASSERT_EQ(Accounts(reused), Accounts(fresh));
        ASSERT_EQ(Vendors(reused), Vendors(fresh));
        for (int p = 0; p < 20; ++p) {
            const std::string probe = Probe(rng, fresh);
            ASSERT_EQ(reused.FindAccount(probe), fresh.FindAccount(probe));
            ASSERT_EQ(reused.FindVendorIndex(probe), fresh.FindVendorIndex(probe));
            ASSERT_EQ(reused.GuessVendor(probe), fresh.GuessVendor(probe));
            ASSERT_EQ(reused.GuessAccount(probe), fresh.GuessAccount(probe));
        }
    }
}

// The shown items are searched folded into one text with a zero byte after
// each: names and probes that hold zero bytes, blanks or the neighbour's
// letters across that byte still find what a walk over the items finds.
TEST(QuickBooksListsRandom, ShownListsSearchedAcrossNeighboursAndZeroBytes) {
    TempDir dir;
    const std::string names[] = {"ab", "cd", std::string("x\0y", 3), "shell  ", "  oil", "AB CD", std::string("\0", 1)};
    std::string text = "!ACCNT\tACCNTTYPE\tNAME\n!VEND\tNAME\tREFNUM\n";
    for (const std::string& name : names) text += VendorRow(name) + "\n";
    CQuickBooksLists lists;
    ASSERT_TRUE(liststest::LoadText(lists, dir, text));
    CListBox list = SortedListBox();
    lists.FillVendorList(list);
    ASSERT_EQ(list.GetCount(), static_cast<int>(std::size(names)));
    const std::string probes[] = {"b", "BC", "bcd", "D", "b cd", std::string("x\0y", 3), std::string("\0", 1), "y",
                                  std::string("b\0c", 3), "L  O", "LL", "oil", " oil ", "ab cd", "abcd", "BA", "DC", "q"};
    for (const std::string& probe : probes) {
        SCOPED_TRACE(testing::Message() << "probe \"" << probe << '"');
        // Each probe twice: the first search folds the items, the second uses that.
        for (int twice = 0; twice < 2; ++twice)
            ASSERT_EQ(lists.FindInShown(list, probe), CQuickBooksLists::FindInShownByWalk(list, probe));
    }
    // Sorted, "ab" comes before "AB CD" and that before "cd": nothing is found across them.
    EXPECT_EQ(list.GetText(2), "ab");
    EXPECT_EQ(list.GetText(4), "cd");
    EXPECT_EQ(lists.FindInShown(list, "BA"), LB_ERR);
    EXPECT_EQ(lists.FindInShown(list, "DC"), LB_ERR);
    EXPECT_EQ(list.GetText(lists.FindInShown(list, "cd")), "AB CD");
}
