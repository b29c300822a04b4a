// The remembered associations ("best guesses") and their profile entries.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/program_identity.h"

using testsupport::TempDir;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in index order through the public accessors, so a comparison with the result
// checks count, order and duplicates as well as the texts.
Pairs PairsOf(const CAssociationList& list) {
    Pairs out;
    for (int i = 0; i < list.GetCount(); ++i) out.emplace_back(list.GetKey(i), list.GetValue(i));
    return out;
}

class AssociationList : public testing::Test {
protected:
    // Each test gets its own fixture object and so its own directory. No profile exists there
    // until a test writes one or a changed list is saved.
    void SetUp() override { SetProfilePath(profile.c_str()); }
    void TearDown() override { SetProfilePath(""); }

    // A profile as the Windows program writes it: CR LF lines.
    void WriteProfile(const std::string& lines) { testsupport::WriteFile(profile, lines); }

    // Reads through a second list, so the result comes from the file and not from the memory of a
    // list under test. That list changes nothing, so its destructor leaves the profile as it was.
    Pairs ReadBack(const char* listName) {
        CAssociationList list(listName);
        Pairs pairs = PairsOf(list);
        return pairs;
    }

    // The default tells an absent entry from one that is present but empty. Only the latter is
    // what a save writes to mark the end of a list.
    CString Entry(const char* name) { return GetProfileString(kProfileSection, name, "<missing>"); }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string profile = dir.file("veltrane.INI");
};

}  // namespace

// Loading walks the indexes upward from 0. An empty or absent entry stops the walk, while an entry
// without a bar is skipped and the walk goes on.
TEST_F(AssociationList, ReadsEntriesUntilTheFirstEmptyOrMissingOne) {
    struct Case {
        const char* label;
        std::string ini;
        Pairs pairs;
    };
    // A lone bar is not an end mark: " | " is trimmed to "|", which is not empty and gives a pair
    // of two empty texts. The split is at the first bar, so A|B|C gives the key A and the value
    // B|C.
    const Case cases[] = {
        {"one pair, then an empty entry", "[Pelorin]\r\nAutoPayee0=SHELL|SHELL OIL CO\r\nAutoPayee1=\r\nAutoPayee2=X|Y\r\n",
         {{"SHELL", "SHELL OIL CO"}}},
        {"an entry without a bar is passed over",
         "[Pelorin]\r\nAutoPayee0=gas\r\nAutoPayee1=Gas|Auto:Fuel\r\n", {{"GAS", "AUTO:FUEL"}}},
        {"a missing index ends the list", "[Pelorin]\r\nAutoPayee0=A|1\r\nAutoPayee2=B|2\r\n", {{"A", "1"}}},
        {"further bars belong to the value", "[Pelorin]\r\nAutoPayee0=A|B|C\r\n", {{"A", "B|C"}}},
        {"blanks around text and bar go", "[Pelorin]\r\nAutoPayee0=   rent | Rent Expense   \r\n",
         {{"RENT", "RENT EXPENSE"}}},
        {"one pair of enclosing quotes goes", "[Pelorin]\r\nAutoPayee0=\"Shell|Shell Oil\"\r\n",
         {{"SHELL", "SHELL OIL"}}},
        {"empty keys and values are taken", "[Pelorin]\r\nAutoPayee0=|X\r\nAutoPayee1=Y|\r\nAutoPayee2= | \r\n",
         {{"", "X"}, {"Y", ""}, {"", ""}}},
        {"the same key twice gives two pairs", "[Pelorin]\r\nAutoPayee0=a|1\r\nAutoPayee1=A |2\r\n",
         {{"A", "1"}, {"A", "2"}}},
        {"entry names and section ignore case", "[PELORIN]\r\nautopayee0=A|1\r\nAUTOPAYEE1=B|2\r\n",
         {{"A", "1"}, {"B", "2"}}},
        {"other lists and sections stay apart",
         "[Other]\r\nAutoPayee0=NOT|THIS\r\n[Pelorin]\r\nAutoAccount0=X|Y\r\nAutoPayee0=P|V\r\nAutoPayee10=Q|W\r\n",
         {{"P", "V"}}},
        {"letters outside A-Z keep their case", "[Pelorin]\r\nAutoPayee0=caf\xc3\xa9|Gr\xfcn\r\n",
         {{"CAF\xc3\xa9", "GR\xfcN"}}},
        {"LF line ends read the same", "[Pelorin]\nAutoPayee0=A|1\nAutoPayee1=B|2\n", {{"A", "1"}, {"B", "2"}}},
        {"empty profile", "", {}},
        {"no section", "[Other]\r\nAutoPayee0=A|1\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteProfile(c.ini);
        // The constructor reads the profile, so the file has to be written first. The list goes at
        // the end of each round without changes and writes nothing back.
        CAssociationList list("AutoPayee");
        EXPECT_EQ(list.GetListName(), "AutoPayee");
        EXPECT_EQ(PairsOf(list), c.pairs);
    }
}

// A miss gives an empty text from Lookup and -1 from IndexOf. An empty text alone doesn't prove a
// miss, since a loaded pair may have an empty value.
TEST_F(AssociationList, MissingProfileGivesAnEmptyList) {
    CAssociationList list("AutoAccount");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Lookup("gas"), "");
    EXPECT_EQ(list.IndexOf("gas"), -1);
}

TEST_F(AssociationList, OverlongEntryIsCutWithoutHarmToTheOthers) {
    const std::string big(100 * 1024, 'x');
    // Entry 0 has its bar at the front, so its key survives the cut and only the value is
    // shortened. The entry after both long ones shows that the rest of a cut line isn't taken for
    // something else.
    WriteProfile("[Pelorin]\r\nAutoPayee0=BIG|" + big + "\r\nAutoPayee1=" + big + "|lost\r\nAutoPayee2=NEXT|ONE\r\n");
    CAssociationList list("AutoPayee");
    const Pairs pairs = PairsOf(list);
    // An assertion and not an expectation, because the lines below index into the vector.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "BIG");
    EXPECT_FALSE(pairs[0].second.empty());
    EXPECT_LE(pairs[0].second.size(), 4095u);
    // The upper limit on the length is checked, not an exact one. What remains must be a pure run
    // of the folded letter, with nothing of the following line in it.
    EXPECT_EQ(pairs[0].second.find_first_not_of('X'), std::string::npos);
    // The second entry's bar lies beyond what a read returns: no bar, passed over.
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"NEXT", "ONE"}));
}

// Probes are trimmed at both ends and folded to upper case before the whole key is compared. Inner
// blanks count, so "re nt" becomes "RE NT" and misses RENT, and a longer word such as "gasoline"
// doesn't match GAS.
TEST_F(AssociationList, LookupAndIndexOfUseTheComparisonForm) {
    // Entries 0 and 2 become the same key. The search runs from the front, so GAS answers with
    // index 0 and AUTO:FUEL, never with LATER.
    WriteProfile("[Pelorin]\r\nAutoAccount0=GAS|AUTO:FUEL\r\nAutoAccount1=RENT|RENT EXPENSE\r\nAutoAccount2=gas|LATER\r\n");
    CAssociationList list("AutoAccount");
    const struct {
        const char* key;
        int index;
        const char* value;
    } probes[] = {
        {"GAS", 0, "AUTO:FUEL"},
        {"  Gas\t\r\n", 0, "AUTO:FUEL"},
        {"rent", 1, "RENT EXPENSE"},
        {"re nt", -1, ""},
        {"gasoline", -1, ""},
        {"", -1, ""},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(list.IndexOf(p.key), p.index);
        EXPECT_EQ(list.Lookup(p.key), p.value);
    }
}

TEST_F(AssociationList, AddRules) {
    struct Step {
        const char* key;
        const char* value;
        // Lets a pair be stored whose key and value are equal in comparison form. Without it such
        // a pair is dropped silently.
        bool allowSame;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        Pairs pairs;
    };
    // Texts are trimmed before they are checked: "D\r" loses its line break and is accepted as D,
    // while "A\nB" keeps its inner one and is refused. A key with a bar can't be kept because
    // reading splits at the first bar, so A|B with C would come back as A with B|C.
    const Case cases[] = {
        {"stored in comparison form", {{"  Shell Oil #12 ", " Shell Oil Co\t", false}}, {{"SHELL OIL #12", "SHELL OIL CO"}}},
        {"same name refused unless allowed", {{"shell", "Shell", false}}, {}},
        {"same name allowed", {{"shell", "Shell ", true}}, {{"SHELL", "SHELL"}}},
        {"same name compared after trimming", {{" gas", "GAS ", false}}, {}},
        {"a known key is replaced and moves to the end",
         {{"gas", "Auto:Fuel", false}, {"rent", "Rent Expense", false}, {"GAS ", "Auto:Gas", false}},
         {{"RENT", "RENT EXPENSE"}, {"GAS", "AUTO:GAS"}}},
        {"blank key or empty value changes nothing",
         {{"gas", "Auto:Fuel", false}, {"  \t", "X", true}, {"gas", "", true}, {"gas", " \r\n", true}},
         {{"GAS", "AUTO:FUEL"}}},
        {"a refused pair leaves the old one", {{"gas", "Auto:Fuel", false}, {"Gas", "gas", false}},
         {{"GAS", "AUTO:FUEL"}}},
        {"a key with a bar is not remembered", {{"A|B", "C", true}, {"X", "Y", true}}, {{"X", "Y"}}},
        {"a value may hold bars", {{"A", "B|C", true}}, {{"A", "B|C"}}},
        {"inner line breaks are refused", {{"A\nB", "C", true}, {"A", "B\r\nC", true}, {"D\r", "E", true}},
         {{"D", "E"}}},
        {"letters outside A-Z are not folded", {{"caf\xc3\xa9", "CAF\xc3\x89", false}},
         {{"CAF\xc3\xa9", "CAF\xc3\x89"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share one profile, and this constructor reads it. Pairs left in the previous
        // list would have been saved by its destructor and would turn up here.
        CAssociationList list("AutoPayee");
        for (const Step& s : c.steps) list.Add(s.key, s.value, s.allowSame);
        EXPECT_EQ(PairsOf(list), c.pairs);
        list.RemoveAll();   // the next case starts from an empty list again
    }
}

// Loading keeps duplicate keys and also takes a pair whose key equals its value, so neither rule
// of Add is applied to what the file holds. Add then removes both SHELL pairs and appends one,
// which moves TEXACO from index 1 to 0.
TEST_F(AssociationList, AddReplacesEveryPairOfTheKey) {
    WriteProfile("[Pelorin]\r\nAutoPayee0=SHELL|OLD ONE\r\nAutoPayee1=TEXACO|TEXACO\r\nAutoPayee2=shell|OLD TWO\r\n");
    CAssociationList list("AutoPayee");
    EXPECT_EQ(list.Lookup("shell"), "OLD ONE");
    list.Add("Shell", "Shell Oil", false);
    EXPECT_EQ(list.Lookup("shell"), "SHELL OIL");
    EXPECT_EQ(PairsOf(list), (Pairs{{"TEXACO", "TEXACO"}, {"SHELL", "SHELL OIL"}}));
}

TEST_F(AssociationList, RemoveAtAndRemoveAll) {
    CAssociationList list("AutoPayee");
    for (const char* key : {"A", "B", "C", "D"}) list.Add(key, std::string(key) + "1", false);
    // Later pairs move down to close the gap: D goes from index 3 to 2, which IndexOf confirms
    // below.
    list.RemoveAt(1);
    EXPECT_EQ(PairsOf(list), (Pairs{{"A", "A1"}, {"C", "C1"}, {"D", "D1"}}));
    EXPECT_EQ(list.IndexOf("d"), 2);
    // The higher index goes first, so the lower one still names the same pair.
    list.RemoveAt(2);
    list.RemoveAt(0);
    EXPECT_EQ(PairsOf(list), (Pairs{{"C", "C1"}}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Lookup("C"), "");
}

TEST_F(AssociationList, DestructorWritesThePairsAndAnEndEntry) {
    WriteProfile("[Pelorin]\r\nAutoPayee0=K0|V0\r\nAutoPayee1=K1|V1\r\nAutoPayee2=K2|V2\r\nAutoPayee3=K3|V3\r\n"
                 "AutoPayee4=K4|V4\r\nFirstUse=0\r\n");
    {
        CAssociationList list("AutoPayee");
        ASSERT_EQ(list.GetCount(), 5);
        // K3 is removed before K0 for the sake of the indexes: with K0 gone first, index 3 would
        // mean K4.
        list.RemoveAt(3);
        list.RemoveAt(0);
        list.Add("New", "Value", false);
        // Nothing reaches the profile while the list lives.
        EXPECT_EQ(Entry("AutoPayee0"), "K0|V0");
        EXPECT_EQ(Entry("AutoPayee3"), "K3|V3");
    }
    // Pairs are numbered afresh from 0 when written. Five loaded, two removed and one added leave
    // four, so they take entries 0 to 3 and the empty end entry replaces K4|V4 at index 4.
    EXPECT_EQ(Entry("AutoPayee0"), "K1|V1");
    EXPECT_EQ(Entry("AutoPayee1"), "K2|V2");
    EXPECT_EQ(Entry("AutoPayee2"), "K4|V4");
    EXPECT_EQ(Entry("AutoPayee3"), "NEW|VALUE");
    EXPECT_EQ(Entry("AutoPayee4"), "");           // present and empty: the end
    EXPECT_EQ(Entry("FirstUse"), "0");            // other settings stay
    EXPECT_EQ(ReadBack("AutoPayee"), (Pairs{{"K1", "V1"}, {"K2", "V2"}, {"K4", "V4"}, {"NEW", "VALUE"}}));
}

TEST_F(AssociationList, ShorterListLeavesOldEntriesUnread) {
    {
        CAssociationList list("AutoAccount");
        for (const char* key : {"A", "B", "C", "D", "E"}) list.Add(key, std::string(key) + "X", false);
    }
    {
        CAssociationList list("AutoAccount");
        ASSERT_EQ(list.GetCount(), 5);
        // Removes E and then B. The three pairs left take entries 0 to 2 and the end mark goes to
        // 3, so the old entry 4 is not touched by the save.
        list.RemoveAt(4);
        list.RemoveAt(1);
    }
    EXPECT_EQ(Entry("AutoAccount3"), "");
    EXPECT_EQ(Entry("AutoAccount4"), "E|EX");     // left over, never read
    EXPECT_EQ(ReadBack("AutoAccount"), (Pairs{{"A", "AX"}, {"C", "CX"}, {"D", "DX"}}));

    {
        CAssociationList list("AutoAccount");
        // Emptying a loaded list is a change like any other and is saved: the end mark lands at
        // index 0 and hides everything behind it.
        list.RemoveAll();
    }
    EXPECT_EQ(Entry("AutoAccount0"), "");
    EXPECT_TRUE(ReadBack("AutoAccount").empty());
}

TEST_F(AssociationList, SaveWritesNow) {
    // The list name is used as it stands as the prefix of the entry names, so its spelling is part
    // of the stored format. Correcting it would make existing entries unreadable.
    CAssociationList list("AutoAssocation");
    list.Add("Shell", "Auto:Fuel", true);
    EXPECT_EQ(Entry("AutoAssocation0"), "<missing>");
    list.Save();
    EXPECT_EQ(Entry("AutoAssocation0"), "SHELL|AUTO:FUEL");
    EXPECT_EQ(Entry("AutoAssocation1"), "");
    EXPECT_EQ(list.GetCount(), 1);   // saving keeps the pairs
}

TEST_F(AssociationList, PairsReadBackAsWritten) {
    // These are already in comparison form, so Add stores them unaltered. They carry characters
    // that mean something in a profile: reading strips one pair of quotes around a whole entry, so
    // one that begins and ends with a quote must be written in a way that survives this.
    const Pairs added{
        {"\"CAMPION, PATRICK, CPA\"", "ACCOUNTING"},
        {"\"CAMPION, PATRICK\"", "PIPE 2\""},        // begins and ends with a quote as a whole
        {"\"", "\""},
        {"'O'NEILL", "BOB'"},
        {"SHELL OIL", "\"SMITH, JOHN\""},
        {"A", "B|C|"},
        {"X=Y", "[Z]"},
        {";COMMENT", "#HASH"},
        {"CAF\xc3\xa9", "GR\xfcN 100%"},
    };
    {
        CAssociationList list("AutoAssocation");
        // Equal names have to be allowed here, or the pair made of two single quote characters
        // would be refused.
        for (const auto& [key, value] : added) list.Add(key.c_str(), value.c_str(), true);
        // Checks the list in memory first, so that a difference after reading back can only come
        // from writing or reading.
        ASSERT_EQ(PairsOf(list), added);
    }
    EXPECT_EQ(ReadBack("AutoAssocation"), added);
}

TEST_F(AssociationList, ThreeListsShareTheSection) {
    {
        // The lists are destroyed in reverse order, each saving into the same section. Each must
        // rewrite only the entries under its own name, or the last one would wipe out the others.
        CAssociationList account("AutoAccount");
        CAssociationList payee("AutoPayee");
        CAssociationList assoc("AutoAssocation");
        account.Add("gas", "Auto:Fuel", false);
        payee.Add("SHELL OIL #3341", "Shell Oil", false);
        assoc.Add("Shell Oil", "Auto:Fuel", true);
        assoc.Add("Texaco", "Auto:Fuel", true);
    }
    EXPECT_EQ(ReadBack("AutoAccount"), (Pairs{{"GAS", "AUTO:FUEL"}}));
    EXPECT_EQ(ReadBack("AutoPayee"), (Pairs{{"SHELL OIL #3341", "SHELL OIL"}}));
    EXPECT_EQ(ReadBack("AutoAssocation"), (Pairs{{"SHELL OIL", "AUTO:FUEL"}, {"TEXACO", "AUTO:FUEL"}}));
}

// Two programs with the profile open at once: each save writes its own
// changes onto what the file holds at that moment. Nothing of the other is
// lost; where both changed one key, the later save wins for that key only.
TEST_F(AssociationList, ASaveMergesItsOwnChangesIntoWhatOthersSaved) {
    WriteProfile("[Pelorin]\r\nAutoPayee0=OLD|KEPT\r\nAutoPayee1=GONE|SOON\r\nAutoPayee2=BOTH|FIRST\r\n");
    CAssociationList window("AutoPayee");
    // Both lists load before either changes anything, so neither can learn of the other's changes
    // except through the file at its save.
    CAssociationList batch("AutoPayee");   // read the same file
    window.Add("Shell", "Shell Oil", false);
    window.Add("Both", "Window", false);
    // The index is looked up at the moment of use, since replacing a key moves its pair and can
    // shift others.
    window.RemoveAt(window.IndexOf("GONE"));
    batch.Add("Texaco", "Texaco Inc", false);
    batch.Add("Both", "Batch", false);

    CString reason;
    // After this save the file holds OLD, GONE, TEXACO and BOTH with BATCH. The second save then
    // drops GONE, appends SHELL and replaces BOTH, which moves it to the end and gives the order
    // expected below.
    ASSERT_TRUE(batch.Save(&reason)) << reason;
    ASSERT_TRUE(window.Save(&reason)) << reason;
    EXPECT_EQ(ReadBack("AutoPayee"),
              (Pairs{{"OLD", "KEPT"}, {"TEXACO", "TEXACO INC"}, {"SHELL", "SHELL OIL"}, {"BOTH", "WINDOW"}}));
    // After its save a list holds what the file holds.
    EXPECT_EQ(PairsOf(window), ReadBack("AutoPayee"));
    EXPECT_FALSE(window.HasChanges());

    // A list that changed nothing writes nothing, so it cannot undo a removal.
    WriteProfile("[Pelorin]\r\nAutoPayee0=\r\n");
    // The list still has its pairs in memory, but its changes were settled by its earlier save.
    // Whether to write depends on pending changes, not on a difference from the file.
    EXPECT_TRUE(batch.Save(&reason));
    EXPECT_TRUE(ReadBack("AutoPayee").empty());
}

// A save that fails keeps the changes for the next one, and never writes
// part of a list.
TEST_F(AssociationList, AFailedSaveKeepsTheChangesForTheNextOne) {
    WriteProfile("[Pelorin]\r\nAutoAccount0=A|1\r\n");
    const std::string before = testsupport::ReadFile(profile);
    CAssociationList accounts("AutoAccount");
    CAssociationList payees("AutoPayee");
    for (int i = 0; i < 50; ++i) accounts.Add("K" + std::to_string(i), "V", false);
    payees.Add("P", "Q", false);
    // Makes the coming save break off partway. The 50 added keys give it more to write than this
    // allows.
    FailProfileWritesAfterForTesting(10);
    CString reason;
    // Both lists are saved as one unit: a failure leaves the whole file byte for byte as it was,
    // not just the list being written.
    EXPECT_FALSE(CAssociationList::SaveLists({&accounts, &payees}, reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(testsupport::ReadFile(profile), before);
    EXPECT_TRUE(accounts.HasChanges());
    // A negative count switches the failure off again. The setting lies outside the fixture and
    // its TearDown doesn't reset it, so it must not be left on for later tests.
    FailProfileWritesAfterForTesting(-1);
    ASSERT_TRUE(CAssociationList::SaveLists({&accounts, &payees}, reason)) << reason;
    // The 50 new keys and the A that was in the file before.
    EXPECT_EQ(ReadBack("AutoAccount").size(), 51u);
    EXPECT_EQ(ReadBack("AutoPayee"), (Pairs{{"P", "Q"}}));
}
