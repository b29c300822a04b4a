// The association lists against a plain model of what they promise: random
// sequences of additions, removals, lookups, saves, other programs' saves and
// new starts, with keys that differ only in letter case and blanks.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/program_identity.h"

namespace {

using Pair = std::pair<std::string, std::string>;
using Pairs = std::vector<Pair>;

const char* const kList = "AutoPayee";

Pairs PairsOf(const CAssociationList& list) {
    Pairs out;
    for (int i = 0; i < list.GetCount(); ++i) out.emplace_back(list.GetKey(i), list.GetValue(i));
    return out;
}

std::string Form(const std::string& text) { return ComparisonForm(text); }

bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// What a list holds and what it will save: the pairs in order, and its
// changes since it was read or saved, replayed on the profile at a save.
struct Model {
    struct Change {
        bool added;
        Pair pair;
    };
    Pairs pairs;
    std::vector<Change> changes;

    static void Put(Pairs& pairs, const Pair& pair) {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.first == pair.first; }),
                    pairs.end());
        pairs.push_back(pair);
    }
    void Add(const std::string& key, const std::string& value, bool allowSame) {
        const std::string k = TrimBlanks(key), v = TrimBlanks(value);
        if (k.empty() || v.empty() || k.find('|') != std::string::npos || HoldsLineBreak(k) || HoldsLineBreak(v)) return;
        if (!allowSame && EqualsNoCaseAZ(k, v)) return;
        const Pair pair{Form(k), Form(v)};
        Put(pairs, pair);
        changes.push_back({true, pair});
    }
    void RemoveAt(size_t i) {
        changes.push_back({false, pairs[i]});
        pairs.erase(pairs.begin() + static_cast<long>(i));
    }
    void RemoveAll() {
        for (const Pair& pair : pairs) changes.push_back({false, pair});
        pairs.clear();
    }
    Pairs Merged(Pairs file) const {
        for (const Change& change : changes) {
            if (change.added) {
                Put(file, change.pair);
            } else if (auto it = std::find(file.begin(), file.end(), change.pair); it != file.end()) {
                file.erase(it);
            }
        }
        return file;
    }
    // A save without changes writes nothing and the list keeps what it
    // holds; else the file holds the merge, and so does the list.
    void Save(Pairs& file) {
        if (changes.empty()) return;
        file = Merged(file);
        pairs = file;
        changes.clear();
    }
    int IndexOf(const std::string& key) const {
        for (size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first == Form(key)) return static_cast<int>(i);
        return -1;
    }
    std::string Lookup(const std::string& key) const {
        const int i = IndexOf(key);
        return i < 0 ? std::string() : pairs[static_cast<size_t>(i)].second;
    }
};

// Names that meet in their comparison form: letter case and blanks vary.
class Variants {
public:
    // many: keys from a few hundred, so that lists grow long and the gaps
    // that removed pairs leave are closed now and then.
    Variants(unsigned seed, bool many) : rng_(seed), many_(many) {}
    std::string Key() {
        if (many_) return Vary("vendor " + std::to_string(Below(300)));
        return Vary(Pick({"shell", "Shell Oil", "texaco", "a", "rent", "gas", "caf\xc3\xa9"}));
    }
    std::string Value() { return Vary(Pick({"auto:fuel", "Shell Oil", "Rent Expense", "x", "b|c", "GAS"})); }
    std::string Odd() { return Pick({"  ", "", "a|b", "line\nbreak", "cr\rhere"}); }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::string Pick(std::initializer_list<const char*> from) { return *(from.begin() + Below(static_cast<int>(from.size()))); }
    std::string Vary(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z' && Chance(30)) c = static_cast<char>(c - 'a' + 'A');
        const char* const blanks[] = {"", "", " ", "\t", "  "};
        return blanks[Below(5)] + text + blanks[Below(5)];
    }
    std::mt19937 rng_;
    bool many_;
};

class AssociationListModel : public ::testing::Test {
protected:
    void SetUp() override { SetProfilePath(path); }
    void TearDown() override { SetProfilePath(""); }

    // Another program's save: the list's entries as a person or the Windows
    // program may have left them, among entries that belong to others.
    Pairs WriteByOthers(Variants& v) {
        Pairs pairs;
        std::string text = "[Pelorin]\r\nAutoAccount0=KEEP|ME\r\nQIFFile0=C:\\cards.qif\r\n";
        const int count = v.Below(8);
        for (int i = 0; i < count; ++i) {
            if (v.Chance(10)) {
                text += std::string(kList) + std::to_string(i) + "=no bar here\r\n";   // passed over
                continue;
            }
            const std::string key = v.Key(), value = v.Value();
            text += std::string(kList) + std::to_string(i) + "=" + key + "|" + value + "\r\n";
            pairs.emplace_back(Form(key), Form(value));
        }
        if (v.Chance(70)) text += std::string(kList) + std::to_string(count) + "=\r\n";
        text += "[Other]\r\n" + std::string(kList) + "0=NOT|THIS\r\n";
        testsupport::WriteFile(path, text);
        // Sometimes as a file saved long ago, so that its stamp is trusted.
        if (v.Chance(50)) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        return pairs;
    }
    void ExpectSaved(const Pairs& file) {
        CAssociationList fresh(kList);
        EXPECT_EQ(PairsOf(fresh), file);
        for (size_t i = 0; i < file.size(); ++i)
            EXPECT_EQ(GetProfileString(kProfileSection, kList + std::to_string(i), "<missing>"),
                      file[i].first + "|" + file[i].second);
        EXPECT_EQ(GetProfileString(kProfileSection, kList + std::to_string(file.size()), "<missing>"), "");
        EXPECT_EQ(GetProfileString(kProfileSection, "AutoAccount0", ""), "KEEP|ME");
        EXPECT_EQ(GetProfileString("Other", std::string(kList) + "0", ""), "NOT|THIS");
    }

    testsupport::TempDir dir;
    std::string path = dir.file("veltrane.INI");
};

}  // namespace

TEST_F(AssociationListModel, RandomSequencesDoWhatThePlainModelDoes) {
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Variants v(seed, seed % 4 == 0);
        // Some seeds look at the list seldom, so that additions reach a save
        // without the list being built.
        const int lookPercent = seed % 4 == 1 ? 3 : 35;
        const int steps = seed % 4 == 0 || seed % 4 == 2 ? 600 : 200;
        // Others save seldom, so that hundreds of changes of a few keys wait
        // for one save.
        const bool seldomSaved = seed % 4 == 2;
        Pairs file = WriteByOthers(v);
        auto list = std::make_unique<CAssociationList>(kList);
        Model model{file, {}};
        auto save = [&] { model.Save(file); };
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            const int op = v.Below(100);
            SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
            if (op < 40) {
                const bool allowSame = v.Chance(50);
                const std::string key = v.Chance(8) ? v.Odd() : v.Key();
                const std::string value = v.Chance(8) ? v.Odd() : v.Value();
                list->Add(key, value, allowSame);
                model.Add(key, value, allowSame);
            } else if (op < 48) {
                if (!v.Chance(lookPercent * 2) || model.pairs.empty()) continue;
                const int i = v.Below(static_cast<int>(model.pairs.size()));
                list->RemoveAt(i);
                model.RemoveAt(static_cast<size_t>(i));
            } else if (op < 50) {
                if (!v.Chance(lookPercent)) continue;
                list->RemoveAll();
                model.RemoveAll();
            } else if (op < 70) {
                if (!v.Chance(lookPercent)) continue;
                const std::string key = v.Key();
                EXPECT_EQ(list->Lookup(key), model.Lookup(key)) << key;
                EXPECT_EQ(list->IndexOf(key), model.IndexOf(key)) << key;
            } else if (op < 75) {
                if (!v.Chance(lookPercent)) continue;
                if (v.Chance(50)) {
                    EXPECT_EQ(PairsOf(*list), model.pairs);
                } else if (!model.pairs.empty()) {
                    ASSERT_EQ(list->GetCount(), static_cast<int>(model.pairs.size()));
                    const int i = v.Below(list->GetCount());
                    EXPECT_EQ(Pair(list->GetKey(i), list->GetValue(i)), model.pairs[static_cast<size_t>(i)]) << i;
                }
            } else if (op < 90 && seldomSaved && !v.Chance(3)) {
                continue;
            } else if (op < 85) {
                CString reason;
                ASSERT_TRUE(list->Save(&reason)) << reason;
                const bool wrote = !model.changes.empty();
                save();
                if (wrote) ExpectSaved(file);
            } else if (op < 90) {
                list.reset();   // saves what it has not saved
                save();
                list = std::make_unique<CAssociationList>(kList);
                model.pairs = file;
            } else if (op < 96) {
                file = WriteByOthers(v);
            } else {
                list->DiscardChanges();
                model.changes.clear();
            }
            EXPECT_EQ(list->HasChanges(), !model.changes.empty());
        }
        EXPECT_EQ(PairsOf(*list), model.pairs);
        list.reset();
        save();
        EXPECT_EQ(PairsOf(CAssociationList(kList)), file);
    }
}

// Many additions of the same keys and removals from the middle, without a
// save: the gaps they leave are counted over and closed, and every position
// and lookup stays right all along.
TEST_F(AssociationListModel, PositionsAndLookupsHoldThroughChurn) {
    for (unsigned seed = 101; seed <= 106; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Variants v(seed, seed % 2 == 0);
        CAssociationList list(kList);
        Model model;
        for (int step = 0; step < 1500 && !HasFailure(); ++step) {
            const int op = v.Below(10);
            if (op < 6 || model.pairs.empty()) {
                const std::string key = v.Key(), value = v.Value();
                list.Add(key, value, true);
                model.Add(key, value, true);
            } else if (op < 8) {
                const int i = v.Below(static_cast<int>(model.pairs.size()));
                list.RemoveAt(i);
                model.RemoveAt(static_cast<size_t>(i));
            } else {
                const std::string key = v.Key();
                ASSERT_EQ(list.IndexOf(key), model.IndexOf(key)) << key;
                ASSERT_EQ(list.Lookup(key), model.Lookup(key)) << key;
            }
            ASSERT_EQ(list.GetCount(), static_cast<int>(model.pairs.size()));
            if (!model.pairs.empty()) {
                const int i = v.Below(list.GetCount());
                ASSERT_EQ(Pair(list.GetKey(i), list.GetValue(i)), model.pairs[static_cast<size_t>(i)]) << i;
            }
        }
        EXPECT_EQ(PairsOf(list), model.pairs);
        list.DiscardChanges();
    }
}

// A save of additions takes one of three ways: entry by entry for a list not
// looked at, from the pairs held when the profile is as it was read, and by
// reading the profile again. All three write the same bytes.
TEST_F(AssociationListModel, EveryWayOfSavingAdditionsWritesTheSameBytes) {
    // Some keys come twice, the second time in other letters and blanks.
    std::string start = "\xEF\xBB\xBF[Pelorin]\r\nFirstUse=0\r\n";
    Model model;
    for (int i = 0; i < 600; ++i) {
        const std::string key = i % 7 == 3 ? "  vendor " + std::to_string(i % 50) : "VENDOR " + std::to_string(i);
        const std::string value = "ACCOUNT " + std::to_string(i % 9);
        start += std::string(kList) + std::to_string(i) + "=" + key + "|" + value + "\r\n";
        model.pairs.emplace_back(Form(key), Form(value));
    }
    start += std::string(kList) + "600=\r\nVersion=1.20\r\n";
    const std::vector<Pair> added = {{"vendor 7", "Travel"}, {"New Vendor", "Meals"}, {"VENDOR 599", "x"},
                                     {"new vendor", "Again"}};
    for (const auto& [key, value] : added) model.Add(key, value, false);

    enum Way { NotLookedAt, HeldPairs, ReadAgain };
    std::string saved[3];
    for (Way way : {NotLookedAt, HeldPairs, ReadAgain}) {
        SCOPED_TRACE(way);
        testsupport::WriteFile(path, start);
        CAssociationList list(kList);
        if (way != NotLookedAt) {
            ASSERT_EQ(list.GetCount(), 600);
        }
        if (way == ReadAgain) testsupport::WriteFile(path, start);   // the same bytes, saved again by another
        for (const auto& [key, value] : added) list.Add(key, value, false);
        CString reason;
        ASSERT_TRUE(list.Save(&reason)) << reason;
        saved[way] = testsupport::ReadFile(path);
        EXPECT_EQ(PairsOf(CAssociationList(kList)), model.pairs);
        // What the list holds afterwards is what it wrote.
        EXPECT_EQ(PairsOf(list), model.pairs);
    }
    EXPECT_EQ(saved[HeldPairs], saved[NotLookedAt]);
    EXPECT_EQ(saved[ReadAgain], saved[NotLookedAt]);
    EXPECT_EQ(saved[NotLookedAt].rfind("\xEF\xBB\xBF[Pelorin]\r\nFirstUse=0\r\n", 0), 0u);
    EXPECT_NE(saved[NotLookedAt].find("\r\nVersion=1.20\r\n"), std::string::npos);
}

// A list reads what the profile held when it was made, even when it is first
// looked at after another program saved; after its own save it holds what it
// wrote.
TEST_F(AssociationListModel, AListShowsTheProfileAsItWasReadOrWritten) {
    testsupport::WriteFile(path, "[Pelorin]\r\nAutoPayee0=A|1\r\nAutoPayee1=B|2\r\n");
    CAssociationList list(kList);
    testsupport::WriteFile(path, "[Pelorin]\r\nAutoPayee0=C|3\r\n");
    EXPECT_EQ(PairsOf(list), (Pairs{{"A", "1"}, {"B", "2"}}));

    CAssociationList learner(kList);   // reads C only
    learner.Add("D", "4", false);
    ASSERT_TRUE(learner.Save());
    testsupport::WriteFile(path, "[Pelorin]\r\nAutoPayee0=E|5\r\n");
    EXPECT_EQ(PairsOf(learner), (Pairs{{"C", "3"}, {"D", "4"}}));
}

// A run's pattern: the same few dozen keys over and over, their values seldom
// changing, with now and then a look, a removal, a save, another program's
// save or a new start. A second list on a profile of its own does the same
// but reads a position after every addition, so that it applies each one at
// once: both lists write the same bytes.
TEST_F(AssociationListModel, RepeatedAdditionsDoWhatThePlainModelDoes) {
    const std::string other = dir.file("applied.INI");
    // The other profile gets the same bytes and times.
    auto mirror = [&] {
        testsupport::WriteFile(other, testsupport::ReadFile(path));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, other.c_str(), times, 0);
    };
    // Runs f on the second list, with its profile.
    auto onApplied = [&](auto&& f) {
        SetProfilePath(other);
        f();
        SetProfilePath(path);
    };
    for (unsigned seed = 201; seed <= 210; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Variants v(seed, false);
        const int keys = 5 + v.Below(60);
        // Every fifth name is long.
        auto name = [](int k) { return "Vendor " + std::string(k % 5 == 0 ? 40 : 0, 'w') + std::to_string(k); };
        // Names as the lists spell them, handed over now and then in other
        // letters and blanks, as a Quicken file may.
        auto vary = [&](std::string text) {
            if (v.Chance(20))
                for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' && v.Chance(50) ? c - 'a' + 'A' : c);
            return v.Chance(10) ? " " + text + "\t" : text;
        };
        Pairs file = WriteByOthers(v);
        mirror();
        auto list = std::make_unique<CAssociationList>(kList);
        std::unique_ptr<CAssociationList> applied;
        onApplied([&] { applied = std::make_unique<CAssociationList>(kList); });
        Model model{file, {}};
        auto save = [&] { model.Save(file); };
        auto sameBytes = [&] { EXPECT_EQ(testsupport::ReadFile(path), testsupport::ReadFile(other)); };
        int next = 0;
        for (int step = 0; step < 2500 && !HasFailure(); ++step) {
            const int op = v.Below(1000);
            SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
            if (op < 860) {
                // Mostly the next key of the cycle with its usual value.
                const int k = v.Chance(90) ? next++ % keys : v.Below(keys);
                std::string key = v.Chance(3) ? v.Odd() : vary(name(k));
                // Some pairs too long to lie beside their key in the table.
                std::string value = v.Chance(3)   ? v.Odd()
                                    : v.Chance(4) ? v.Value()
                                    : v.Chance(4) ? "Expenses:" + std::string(30 + v.Below(40), 'q')
                                                  : vary("Expenses:Account " + std::to_string(k % 7));
                if (v.Chance(1)) value = key;
                const bool allowSame = !v.Chance(5);
                list->Add(key, value, allowSame);
                onApplied([&] {
                    applied->Add(key, value, allowSame);
                    applied->GetCount();
                });
                model.Add(key, value, allowSame);
            } else if (op < 900) {
                const std::string key = v.Chance(80) ? vary(name(v.Below(keys + 3))) : v.Odd();
                EXPECT_EQ(list->Lookup(key), model.Lookup(key)) << key;
                if (v.Chance(30)) {
                    EXPECT_EQ(list->IndexOf(key), model.IndexOf(key)) << key;
                }
            } else if (op < 915) {
                EXPECT_EQ(PairsOf(*list), model.pairs);
            } else if (op < 930) {
                if (model.pairs.empty()) continue;
                const int i = v.Below(static_cast<int>(model.pairs.size()));
                list->RemoveAt(i);
                onApplied([&] { applied->RemoveAt(i); });
                model.RemoveAt(static_cast<size_t>(i));
            } else if (op < 933) {
                list->RemoveAll();
                onApplied([&] { applied->RemoveAll(); });
                model.RemoveAll();
            } else if (op < 955) {
                CString reason;
                ASSERT_TRUE(list->Save(&reason)) << reason;
                onApplied([&] { ASSERT_TRUE(applied->Save(&reason)) << reason; });
                const bool wrote = !model.changes.empty();
                save();
                if (wrote) ExpectSaved(file);
                sameBytes();
            } else if (op < 965) {
                list.reset();   // saves what it has not saved
                onApplied([&] { applied.reset(); });
                save();
                sameBytes();
                list = std::make_unique<CAssociationList>(kList);
                onApplied([&] { applied = std::make_unique<CAssociationList>(kList); });
                model.pairs = file;
            } else if (op < 975) {
                file = WriteByOthers(v);
                mirror();
            } else if (op < 990) {
                // Another program learns a pair and saves while this one runs.
                const std::string key = vary(name(v.Below(keys))), value = v.Value();
                auto learn = [&] {
                    CAssociationList learner(kList);
                    learner.Add(key, value, true);
                    CString reason;
                    ASSERT_TRUE(learner.Save(&reason)) << reason;
                };
                learn();
                onApplied(learn);
                Model learner{file, {}};
                learner.Add(key, value, true);
                file = learner.Merged(file);
                sameBytes();
            } else {
                list->DiscardChanges();
                onApplied([&] { applied->DiscardChanges(); });
                model.changes.clear();
            }
            EXPECT_EQ(list->HasChanges(), !model.changes.empty());
        }
        EXPECT_EQ(PairsOf(*list), model.pairs);
        list.reset();
        onApplied([&] { applied.reset(); });
        save();
        sameBytes();
        EXPECT_EQ(PairsOf(CAssociationList(kList)), file);
    }
}
