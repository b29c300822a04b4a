#include "resolution/association_list.h"

#include <string>

#include "platform/profile.h"

namespace {

constexpr char kSeparator = '|';

CString EntryName(const CString& listName, int index) { return listName + std::to_string(index); }

bool HoldsLineBreak(const CString& text) {
    return text.find_first_of("\r\n") != CString::npos;
}

int IndexIn(const CStringArray& keys, const CString& probe) {
    const int count = keys.GetSize();
    for (int i = 0; i < count; ++i) {
        if (keys.GetAt(i) == probe) return i;
    }
    return -1;
}

// The pairs of a list as the profile holds them: entries 0, 1, ... up to the
// first empty or missing one; an entry without a bar is passed over.
void ReadPairs(const CProfileEditor& profile, const CString& listName, CStringArray& keys, CStringArray& values) {
    for (int i = 0;; ++i) {
        const CString entry = profile.Get(kProfileSection, EntryName(listName, i), CString());
        if (entry.IsEmpty()) break;
        const int bar = entry.Find(kSeparator);
        if (bar < 0) continue;
        keys.Add(ComparisonForm(std::string_view(entry).substr(0, static_cast<size_t>(bar))));
        values.Add(ComparisonForm(std::string_view(entry).substr(static_cast<size_t>(bar) + 1)));
    }
}

// A pair replaces every earlier pair of its key: lookups find the first.
void PutPair(CStringArray& keys, CStringArray& values, const CString& key, const CString& value) {
    for (int i = IndexIn(keys, key); i >= 0; i = IndexIn(keys, key)) {
        keys.RemoveAt(i);
        values.RemoveAt(i);
    }
    keys.Add(key);
    values.Add(value);
}

}  // namespace

CAssociationList::CAssociationList(const CString& listName) : ListName(listName) {
    CString reason;
    ReadProfile([&](const CProfileEditor& profile) { ReadPairs(profile, ListName, Keys, Values); }, reason);
}

CAssociationList::~CAssociationList() {
    if (HasChanges()) Save();
    RemoveAll();
}

bool CAssociationList::Save(CString* reason) {
    CString why;
    const bool ok = SaveLists({this}, why);
    if (reason) *reason = why;
    return ok;
}

bool CAssociationList::SaveLists(std::initializer_list<CAssociationList*> lists, CString& reason) {
    bool any = false;
    for (const CAssociationList* list : lists) any = any || list->HasChanges();
    if (!any) return true;
    std::vector<std::pair<CStringArray, CStringArray>> merged(lists.size());
    const bool ok = EditProfile(
        [&](CProfileEditor& editor) {
            size_t i = 0;
            for (const CAssociationList* list : lists) {
                merged[i].first.RemoveAll();
                merged[i].second.RemoveAll();
                if (list->HasChanges()) list->ApplyTo(editor, merged[i].first, merged[i].second);
                ++i;
            }
        },
        reason);
    if (!ok) return false;
    size_t i = 0;
    for (CAssociationList* list : lists) {
        if (list->HasChanges()) list->Adopt(std::move(merged[i].first), std::move(merged[i].second));
        ++i;
    }
    return true;
}

void CAssociationList::ApplyTo(CProfileEditor& editor, CStringArray& keys, CStringArray& values) const {
    ReadPairs(editor, ListName, keys, values);
    for (const Change& change : Changes) {
        if (change.added) {
            PutPair(keys, values, change.key, change.value);
            continue;
        }
        for (int i = 0; i < keys.GetSize(); ++i) {
            if (keys.GetAt(i) == change.key && values.GetAt(i) == change.value) {
                keys.RemoveAt(i);
                values.RemoveAt(i);
                break;
            }
        }
    }
    const int count = keys.GetSize();
    for (int i = 0; i < count; ++i)
        editor.Set(kProfileSection, EntryName(ListName, i), keys.GetAt(i) + kSeparator + values.GetAt(i));
    // The empty entry ends the list for the next reading; longer leftovers stay unread.
    editor.Set(kProfileSection, EntryName(ListName, count), CString());
}

void CAssociationList::Adopt(CStringArray keys, CStringArray values) {
    Keys = std::move(keys);
    Values = std::move(values);
    Changes.clear();
}

int CAssociationList::IndexOf(const CString& key) const { return IndexIn(Keys, ComparisonForm(key)); }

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
    AddPair(ComparisonForm(k), ComparisonForm(v));
}

void CAssociationList::AddPair(const CString& key, const CString& value) {
    PutPair(Keys, Values, key, value);
    Changes.push_back(Change{true, key, value});
}

void CAssociationList::RemoveAt(int i) {
    Changes.push_back(Change{false, Keys.GetAt(i), Values.GetAt(i)});
    Keys.RemoveAt(i);
    Values.RemoveAt(i);
}

void CAssociationList::RemoveAll() {
    for (int i = 0; i < Keys.GetSize(); ++i) Changes.push_back(Change{false, Keys.GetAt(i), Values.GetAt(i)});
    Keys.RemoveAll();
    Values.RemoveAll();
}
