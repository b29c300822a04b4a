// The bytes as a QuickBooks list export: loaded, listed, and searched with
// the names it holds and with texts around them.
#include "dialogs/dialog.h"
#include "fuzz_support.h"
#include "lists/quickbooks_lists.h"

namespace {

struct World {
    testsupport::TempDir dir;
    std::string path = dir.file("export.iif");
    CQuickBooksLists lists;
};

// Looking up a few names is enough to reach every branch; thousands would
// only slow the fuzzer down.
constexpr int kProbed = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    CQuickBooksLists& lists = world.lists;
    testsupport::WriteFile(world.path, fuzz::Bytes(data, size));
    lists.SetFileName(world.path);
    if (!lists.Load()) return 0;

    for (int i = 0; i < lists.GetAccountCount() && i < kProbed; ++i) {
        const CString& name = lists.GetAccount(i).Name;
        const CString found = lists.FindAccount(name);
        fuzz::Check(ComparisonForm(found) == ComparisonForm(name), "FindAccount found another name for " + name);
        // Every name holds itself, so a guess from it finds an account.
        if (!ComparisonForm(name).IsEmpty())
            fuzz::Check(!lists.GuessAccount(name).IsEmpty(), "GuessAccount found nothing for " + name);
        lists.GuessAccount(name.Mid(1));
    }
    for (int i = 0; i < lists.GetVendorCount() && i < kProbed; ++i) {
        const CString& name = lists.GetVendor(i).Name;
        lists.FindVendor(name);
        if (!ComparisonForm(name).IsEmpty())
            fuzz::Check(!lists.GuessVendor("paid to " + name + " #1").IsEmpty(),
                        "GuessVendor found nothing for " + name);
    }
    lists.GuessVendor("SHELL OIL 123");
    lists.GuessAccount("fuel");

    fuzz::Check(lists.VendorDisplayNames().GetSize() == lists.GetVendorCount(), "a vendor without a display name");
    CListBox accounts, vendors;
    lists.FillAccountList(accounts);
    lists.FillVendorList(vendors);
    fuzz::Check(accounts.GetCount() == lists.GetAccountCount(), "the account list lost names");
    fuzz::Check(vendors.GetCount() == lists.GetVendorCount(), "the vendor list lost names");
    CComboBox cards;
    lists.FillAccountComboOfType(cards, "CCARD");
    return 0;
}
