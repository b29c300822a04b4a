#pragma once
// Helpers for the tests of the QuickBooks lists: what a load left in memory.
#include <string>
#include <utility>
#include <vector>

#include "lists/quickbooks_lists.h"
#include "test_support.h"

namespace liststest {

using Account = std::pair<std::string, std::string>;   // type, name

inline std::vector<Account> Accounts(const CQuickBooksLists& lists) {
    std::vector<Account> out;
    for (int i = 0; i < lists.GetAccountCount(); ++i)
        out.emplace_back(lists.GetAccount(i).Type, lists.GetAccount(i).Name);
    return out;
}

inline std::vector<std::string> Vendors(const CQuickBooksLists& lists) {
    std::vector<std::string> out;
    for (int i = 0; i < lists.GetVendorCount(); ++i) out.push_back(lists.GetVendor(i).Name);
    return out;
}

inline std::vector<std::string> Strings(const CStringArray& names) {
    return std::vector<std::string>(names.begin(), names.end());
}

// Writes the text to a file in the folder and loads it.
inline bool LoadText(CQuickBooksLists& lists, const testsupport::TempDir& dir, const std::string& text,
                     const std::string& name = "export.iif") {
    const std::string path = dir.file(name);
    testsupport::WriteFile(path, text);
    lists.SetFileName(path.c_str());
    return lists.Load();
}

}  // namespace liststest
