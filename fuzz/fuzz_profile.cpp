// The bytes as the profile: the three association lists read from it, saved,
// and read again must hold the same pairs in the same order.
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"
#include "resolution/association_list.h"

namespace {

const char* const kLists[] = {"AutoAccount", "AutoPayee", "AutoAssocation"};

using Pairs = std::vector<std::pair<CString, CString>>;

Pairs PairsOf(const CAssociationList& list) {
    Pairs pairs;
    for (int i = 0; i < list.GetCount(); ++i) pairs.emplace_back(list.GetKey(i), list.GetValue(i));
    return pairs;
}

std::vector<Pairs> ReadLists() {
    std::vector<Pairs> all;
    for (const char* name : kLists) all.push_back(PairsOf(CAssociationList(name)));
    return all;
}

struct World {
    World() { SetProfilePath(path); }
    testsupport::TempDir dir;
    std::string path = dir.file("veltrane.INI");
};

// Fails with the first difference between the pairs expected and those read.
void Compare(const std::vector<Pairs>& expected, const std::vector<Pairs>& read, const char* step) {
    for (size_t l = 0; l < expected.size(); ++l) {
        if (expected[l] == read[l]) continue;
        auto show = [](const Pairs& p, size_t i) { return i < p.size() ? p[i].first + "|" + p[i].second : "-"; };
        size_t i = 0;
        while (i < expected[l].size() && i < read[l].size() && expected[l][i] == read[l][i]) ++i;
        fuzz::Fail(std::string(kLists[l]) + " " + step + ": " + std::to_string(expected[l].size()) +
                   " pairs expected, " + std::to_string(read[l].size()) + " read; first difference at " +
                   std::to_string(i) + ": " + show(expected[l], i) + " / " + show(read[l], i));
    }
}

// A pair the fuzzer's bytes do not hold: learned as a run learns a choice.
const char* const kLearnedKey = "FUZZ KEY";
const char* const kLearnedValue = "FUZZ VALUE";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    testsupport::WriteFile(world.path, fuzz::Bytes(data, size));

    // Read and saved as the window does: all three live, then saved in turn.
    std::vector<Pairs> read;
    {
        CAssociationList account(kLists[0]), payee(kLists[1]), association(kLists[2]);
        for (CAssociationList* list : {&account, &payee, &association}) {
            read.push_back(PairsOf(*list));
            list->Save();
        }
    }
    Compare(read, ReadLists(), "saved unchanged");

    // One pair learned: it replaces the pairs of its key and goes last.
    std::vector<Pairs> learned;
    {
        CAssociationList account(kLists[0]), payee(kLists[1]), association(kLists[2]);
        for (CAssociationList* list : {&account, &payee, &association}) {
            list->Add(kLearnedKey, kLearnedValue, false);
            learned.push_back(PairsOf(*list));
            list->Save();
        }
    }
    for (size_t l = 0; l < read.size(); ++l) {
        Pairs expected;
        for (const auto& pair : read[l])
            if (pair.first != kLearnedKey) expected.push_back(pair);
        expected.emplace_back(kLearnedKey, kLearnedValue);
        fuzz::Check(learned[l] == expected, std::string(kLists[l]) + ": the learned pair is not last");
    }
    Compare(learned, ReadLists(), "saved with a learned pair");
    return 0;
}
