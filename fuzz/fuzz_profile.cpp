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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    testsupport::WriteFile(world.path, fuzz::Bytes(data, size));
    std::vector<Pairs> before;
    {
        // Read and saved as the window does: all three live, then go in turn.
        CAssociationList account(kLists[0]), payee(kLists[1]), association(kLists[2]);
        for (CAssociationList* list : {&account, &payee, &association}) {
            before.push_back(PairsOf(*list));
            list->Save();
        }
    }
    const std::vector<Pairs> after = ReadLists();
    for (size_t l = 0; l < before.size(); ++l) {
        if (before[l] == after[l]) continue;
        std::string why = std::string(kLists[l]) + ": " + std::to_string(before[l].size()) + " pairs read, " +
                          std::to_string(after[l].size()) + " after the save";
        for (size_t i = 0; i < before[l].size() || i < after[l].size(); ++i) {
            auto show = [](const Pairs& p, size_t i) { return i < p.size() ? p[i].first + "|" + p[i].second : "-"; };
            if (i >= before[l].size() || i >= after[l].size() || before[l][i] != after[l][i]) {
                why += "; first difference at " + std::to_string(i) + ": " + show(before[l], i) + " / " +
                       show(after[l], i);
                break;
            }
        }
        fuzz::Fail(why);
    }
    return 0;
}
