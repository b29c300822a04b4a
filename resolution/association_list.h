#pragma once
// An ordered list of remembered key-to-name pairs ("best guesses"), read from
// the profile when constructed. A save writes this list's own changes since
// it was read (pairs added, pairs removed) onto what the profile holds at
// that moment, so what another program saved meanwhile is kept.
#include <initializer_list>
#include <vector>

#include "platform/cstring.h"

class CProfileEditor;

class CAssociationList : public CObject {
public:
    explicit CAssociationList(const CString& listName);
    ~CAssociationList() override;   // saves what is not saved yet, then empties it
    CAssociationList(const CAssociationList&) = delete;
    CAssociationList& operator=(const CAssociationList&) = delete;

    CString Lookup(const CString& key) const;
    int IndexOf(const CString& key) const;
    void Add(const CString& key, const CString& value, bool allowSame);
    int GetCount() const { return Keys.GetSize(); }
    CString GetKey(int i) const { return Keys.GetAt(i); }
    CString GetValue(int i) const { return Values.GetAt(i); }
    void RemoveAt(int i);
    void RemoveAll();
    const CString& GetListName() const { return ListName; }
    // Changes not saved yet.
    bool HasChanges() const { return !Changes.empty(); }
    // Forgets the changes: nothing of them will be saved.
    void DiscardChanges() { Changes.clear(); }
    // Saves now, in one replacement of the profile. False, with the reason,
    // when the profile could not be saved: the changes stay for the next save.
    bool Save(CString* reason = nullptr);
    // Saves several lists in one replacement of the profile.
    static bool SaveLists(std::initializer_list<CAssociationList*> lists, CString& reason);

private:
    struct Change {
        bool added = true;   // else removed
        CString key;
        CString value;
    };
    // Replays this list's changes on the pairs the profile holds now and
    // writes the result into the editor; the merged pairs are kept for Adopt.
    void ApplyTo(CProfileEditor& editor, CStringArray& keys, CStringArray& values) const;
    void Adopt(CStringArray keys, CStringArray values);
    void AddPair(const CString& key, const CString& value);

    CStringArray Values;
    CStringArray Keys;
    CString ListName;
    std::vector<Change> Changes;
};
