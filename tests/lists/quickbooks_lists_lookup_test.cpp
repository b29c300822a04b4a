// Exact lookups, guesses and the names offered to the list controls.
#include "dialogs/dialog.h"
#include "lists_test_util.h"

using liststest::LoadText;
using liststest::Strings;
using testsupport::TempDir;

namespace {

// Accounts are given as type TAB name, vendors as the NAME field.
std::string ExportText(const std::vector<std::string>& accounts, const std::vector<std::string>& vendors) {
    std::string text = "!ACCNT\tACCNTTYPE\tNAME\tDESC\n";
    for (const auto& a : accounts) text += "ACCNT\t" + a + "\tdescription\n";
    text += "!VEND\tNAME\tREFNUM\n";
    for (const auto& v : vendors) text += "VEND\t" + v + "\t1\n";
    return text;
}

class QuickBooksListsLookup : public testing::Test {
protected:
    void Use(const std::vector<std::string>& accounts, const std::vector<std::string>& vendors) {
        ASSERT_TRUE(LoadText(lists, dir, ExportText(accounts, vendors)));
    }
    TempDir dir;
    CQuickBooksLists lists;
};

struct Probe {
    std::string text;
    std::string expected;
};

}  // namespace

TEST_F(QuickBooksListsLookup, FindAccountMatchesTheComparisonFormOfAnyType) {
    Use({"EXP\tAuto:Fuel", "CCARD\tVisa", "EXP\tRent", "INC\tRENT", "EXP\t  Padded  ", "EXP\tCaf\xc3\xa9"}, {"Shell"});
    const Probe probes[] = {
        {"Auto:Fuel", "Auto:Fuel"},
        {"  auto:fuel\t", "Auto:Fuel"},
        {"AUTO:FUEL\r\n", "Auto:Fuel"},
        {"visa", "Visa"},            // a credit-card account is found too
        {"rent", "Rent"},            // first in file order
        {"padded", "  Padded  "},    // stored form comes back, blanks and all
        {"auto: fuel", ""},          // inner blanks count
        {"auto", ""},                // no partial match
        {"CAF\xc3\xa9", "Caf\xc3\xa9"},
        {"CAF\xc3\x89", ""},         // letters outside A-Z are not folded
        {"", ""},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(lists.FindAccount(p.text), p.expected);
    }
}

TEST_F(QuickBooksListsLookup, FindVendorTrimsTheProbeNotTheStoredNames) {
    Use({"EXP\tRent"}, {"Shell", "SHELL", "\"Smith, John\"", " Padded", "Texaco "});
    const struct {
        std::string text;
        int index;
    } probes[] = {
        {"shell", 0},
        {"  SHELL  ", 0},
        {"Smith, John", 2},
        {"smith, john", 2},
        {"\"Smith, John\"", 2},
        {"SMITH, JOHN 4411", -1},
        {"Padded", -1},    // the stored blank stays
        {" Padded", -1},   // the probe is trimmed
        {"Texaco", -1},
        {"shel", -1},
        {"", -1},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(lists.FindVendorIndex(p.text), p.index);
        EXPECT_EQ(lists.FindVendor(p.text), p.index < 0 ? CString() : lists.GetVendor(p.index).Name);
    }
    EXPECT_EQ(lists.FindVendor("smith, john"), "\"Smith, John\"");
}

TEST_F(QuickBooksListsLookup, GuessVendorFindsAVendorNameInsideTheText) {
    struct Case {
        std::vector<std::string> vendors;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {{"Shell", "Texaco"}, "TEXACO 0042 HOUSTON", "Texaco"},
        {{"TEX", "Texaco"}, "TEXACO 0042 HOUSTON", "TEX"},
        {{"SHELL"}, "Shell Oil 12345", "SHELL"},
        {{"Shell Oil"}, "Shell", ""},                      // the text must hold the name, not the other way
        {{"\"Smith, John\""}, "SMITH, JOHN 4411", ""},    // quote characters stay in the name
        {{"\"Smith, John\""}, "paid \"smith, john\" today", "\"Smith, John\""},
        {{"", "Shell"}, "Shell Oil", "Shell"},             // an empty name is passed over
        {{"   ", "Shell"}, "Shell Oil", "Shell"},          // and so is a blank one
        {{" Shell ", "Texaco"}, "big shell station", " Shell "},
        {{"Shell"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir2;
        CQuickBooksLists guesses;
        ASSERT_TRUE(LoadText(guesses, dir2, ExportText({"EXP\tRent"}, c.vendors)));
        EXPECT_EQ(guesses.GuessVendor(c.text), c.expected);
    }
}

TEST_F(QuickBooksListsLookup, GuessAccountFindsTheTextInsideAnAccountName) {
    Use({"INC\tFuel Surcharge Income", "EXP\t", "EXP\tAuto:Fuel", "CCARD\tVisa"}, {"Shell"});
    const Probe probes[] = {
        {"fuel", "Fuel Surcharge Income"},   // first in file order, any type
        {"  auto:FU  ", "Auto:Fuel"},
        {"vis", "Visa"},
        {"Auto:Fuel:Gas", ""},               // the account must hold the text
        {"", ""},        // an empty text lies in every name but guesses nothing
        {"  \t ", ""},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(lists.GuessAccount(p.text), p.expected);
    }
}

TEST_F(QuickBooksListsLookup, NamesOfATypeMatchTheTypeExactly) {
    Use({"EXP\tRent", "exp\tLower", "EXP \tTrailing", " EXP\tLeading", "CCARD\tVisa", "EXP\tAuto:Fuel", "EXP\tRent"},
        {"Shell"});
    EXPECT_EQ(Strings(lists.AccountNamesOfType("EXP")), (std::vector<std::string>{"Rent", "Auto:Fuel", "Rent"}));
    EXPECT_EQ(Strings(lists.AccountNamesOfType("CCARD")), std::vector<std::string>{"Visa"});
    EXPECT_TRUE(Strings(lists.AccountNamesOfType("BANK")).empty());
    EXPECT_EQ(Strings(lists.AccountNames()),
              (std::vector<std::string>{"Rent", "Lower", "Trailing", "Leading", "Visa", "Auto:Fuel", "Rent"}));
}

TEST_F(QuickBooksListsLookup, VendorDisplayNamesDropOuterQuotes) {
    Use({"EXP\tRent"}, {"Shell", "\"Smith, John\"", "\"Open", "\"", "Inch 2\"", "\"\"", "", "Mid\"dle"});
    EXPECT_EQ(Strings(lists.VendorDisplayNames()),
              (std::vector<std::string>{"Shell", "Smith, John", "Ope", "", "Inch 2\"", "", "", "Mid\"dle"}));
}

TEST_F(QuickBooksListsLookup, FillControlsReplaceTheirItems) {
    Use({"EXP\tRent", "CCARD\tVisa", "EXP\tAuto:Fuel", "CCARD\tAmex"}, {"Shell", "\"Smith, John\"", "Texaco"});
    ControlTemplate plain;
    plain.kind = ControlKind::ListBox;
    CListBox list;
    list.Attach(nullptr, plain);
    list.AddString("left from before");

    lists.FillAccountList(list);
    EXPECT_EQ(list.Items(), (std::vector<CString>{"Rent", "Visa", "Auto:Fuel", "Amex"}));
    lists.FillAccountListOfType(list, "EXP");
    EXPECT_EQ(list.Items(), (std::vector<CString>{"Rent", "Auto:Fuel"}));
    lists.FillVendorList(list);
    EXPECT_EQ(list.Items(), (std::vector<CString>{"Shell", "Smith, John", "Texaco"}));

    // A sorted control orders what it is given; the names are the same.
    ControlTemplate sorted = plain;
    sorted.style = LBS_SORT;
    CListBox sortedList;
    sortedList.Attach(nullptr, sorted);
    lists.FillAccountList(sortedList);
    EXPECT_EQ(sortedList.Items(), (std::vector<CString>{"Amex", "Auto:Fuel", "Rent", "Visa"}));

    ControlTemplate comboTemplate;
    comboTemplate.kind = ControlKind::ComboBox;
    comboTemplate.style = CBS_DROPDOWN;
    CComboBox combo;
    combo.Attach(nullptr, comboTemplate);
    combo.AddString("Old Card");
    combo.SetWindowText("typed before");
    lists.FillAccountComboOfType(combo, "CCARD");
    EXPECT_EQ(combo.Items(), (std::vector<CString>{"Visa", "Amex"}));
    EXPECT_EQ(combo.GetWindowText(), "");

    // Nothing of a type: the control ends up empty.
    lists.FillAccountComboOfType(combo, "BANK");
    EXPECT_TRUE(combo.Items().empty());
}
