#include "resolution/association_list.h"

#include <string>

#include "platform/profile.h"

namespace {

constexpr char kSeparator = '|';

CString EntryName(const CString& listName, int index) { return listName + std::to_string(index); }

bool HoldsLineBreak(const CString& text) {
    return text.find_first_of("\r\n") != CString::npos;
}

}  // namespace

CAssociationList::CAssociationList(const CString& listName) : ListName(listName) {
    for (int i = 0;; ++i) {
        const CString entry = GetProfileString(kProfileSection, EntryName(ListName, i), CString());
        if (entry.IsEmpty()) break;
        const int bar = entry.Find(kSeparator);
        if (bar < 0) continue;
        Keys.Add(ComparisonForm(std::string_view(entry).substr(0, static_cast<size_t>(bar))));
        Values.Add(ComparisonForm(std::string_view(entry).substr(static_cast<size_t>(bar) + 1)));
    }
}

CAssociationList::~CAssociationList() {
    Save();
    RemoveAll();
}

void CAssociationList::Save() const {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        WriteProfileString(kProfileSection, EntryName(ListName, i),
                           Keys.GetAt(i) + kSeparator + Values.GetAt(i));
    }
    // The empty entry ends the list for the next reading; longer leftovers stay unread.
    WriteProfileString(kProfileSection, EntryName(ListName, count), CString());
}

int CAssociationList::IndexOf(const CString& key) const {
    const int count = GetCount();
    const CString probe = ComparisonForm(key);
    for (int i = 0; i < count; ++i) {
        if (Keys.GetAt(i) == probe) return i;
    }
    return -1;
}

CString CAssociationList::Lookup(const CString& key) const {
    const int i = IndexOf(key);
    return i < 0 ? CString() : Values.GetAt(i);
}

void CAssociationList::Add(const CString& key, const CString& value, bool allowSame) {
    const CString k = TrimBlanks(key);
    const CString v = TrimBlanks(value);
    if (k.IsEmpty() || v.IsEmpty()) return;
    // A bar in the key would split it differently when read back, and a line
    // break cannot be stored in a profile line: such pairs are not remembered.
    if (k.Find(kSeparator) >= 0 || HoldsLineBreak(k) || HoldsLineBreak(v)) return;
    if (!allowSame && EqualsNoCaseAZ(k, v)) return;
    // A profile may hold the key more than once; lookups find the first, so
    // every earlier pair must go for the new one to count.
    for (int i = IndexOf(k); i >= 0; i = IndexOf(k)) RemoveAt(i);
    Keys.Add(ComparisonForm(k));
    Values.Add(ComparisonForm(v));
}

void CAssociationList::RemoveAt(int i) {
    Keys.RemoveAt(i);
    Values.RemoveAt(i);
}

void CAssociationList::RemoveAll() {
    Keys.RemoveAll();
    Values.RemoveAll();
}
